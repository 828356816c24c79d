#pragma once
// Subcommand registry of the velde host. A cmd_*.cpp file defines its subcommand with
//   static velde::app::CommandRegistrar reg{"run", "Run an app", SetupRun};
// where the setup function adds options to the CLI11 subcommand and returns the
// action run when that subcommand is chosen (its result is the exit code).

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace velde::app {

using CommandAction = std::function<int()>;
using CommandSetup = std::function<CommandAction(CLI::App&)>;

struct CommandInfo {
    std::string name;
    std::string description;
    CommandSetup setup;
};

std::vector<CommandInfo>& Commands();

struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string description, CommandSetup setup) {
        Commands().push_back({std::move(name), std::move(description), std::move(setup)});
    }
};

}  // namespace velde::app
