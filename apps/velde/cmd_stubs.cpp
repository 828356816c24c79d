// velde stubs DIR: writes annotation files for the Lua language server of every class the
// scripts can reach, so editors complete and type-check game scripts.
#include "apps/velde/command.h"

#include "framework/app/bindings.h"

#include "engine/core/log.h"
#include "lua/state.h"
#include "lua/stubs.h"

namespace {

velde::app::CommandRegistrar stubs_command{
    "stubs", "Write Lua language server annotation stubs of every script class", [](CLI::App& cli) {
        auto dir = std::make_shared<std::string>();
        cli.add_option("DIR", *dir, "Output directory (created when missing)")->required();
        return [dir] {
            velde::lua::State state;
            Framework::RegisterAllBindings(state);
            if (!velde::lua::WriteStubs(state, *dir)) return 1;
            velde::Log::Info("Wrote stubs of {0} classes to {1}", state.classes().size(), *dir);
            return 0;
        };
    }};

}  // namespace
