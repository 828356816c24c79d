/*
 * Builds the command line from the registered subcommands and runs the action of the one chosen.
 */
#include "apps/velde/command.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace velde::app {

// A function-local static is built on first use, so registrars in other source files can add to it
// during static initialisation, whatever their order.
std::vector<CommandInfo>& Commands() {
    static std::vector<CommandInfo> commands;
    return commands;
}

}  // namespace velde::app

int main(int argc, char** argv) {
    using namespace velde::app;
    CLI::App cli{"velde: native host and content tools for Lua games"};
    // At most one subcommand; none at all is answered with the usage below.
    cli.require_subcommand(0, 1);
    auto& commands = Commands();
    // Registration order across source files is unspecified, so sorting keeps the help stable.
    std::sort(commands.begin(), commands.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::map<CLI::App*, CommandAction> actions;
    for (auto& info : commands) {
        CLI::App* sub = cli.add_subcommand(info.name, info.description);
        actions[sub] = info.setup(*sub);
    }
    // Returns from main itself on a parse error or a help request.
    CLI11_PARSE(cli, argc, argv);
    for (auto& [sub, action] : actions)
        if (sub->parsed()) return action();
    std::cerr << cli.help();
    return 2;
}
