/*
 * Registers a subcommand that prints a fixed version line and succeeds.
 */
#include "apps/velde/command.h"

#include <cstdio>

namespace {

velde::app::CommandRegistrar version_command{"version", "Print the version", [](CLI::App&) {
    return [] {
        std::puts("velde 0.1");
        return 0;
    };
}};

}  // namespace
