// velde new DIR [--name NAME]: a new content project that `velde run --project DIR` runs at
// once, with the annotation stubs its .luarc.json points at.
#include "apps/velde/command.h"

#include "framework/app/bindings.h"

#include "engine/core/log.h"
#include "lua/state.h"
#include "lua/stubs.h"
#include "tools/new/new_project.h"

#include <cstdio>

namespace {

velde::app::CommandRegistrar new_command{
    "new", "Create a content project that runs at once", [](CLI::App& cli) {
        auto dir = std::make_shared<std::string>();
        auto name = std::make_shared<std::string>();
        cli.add_option("DIR", *dir, "Folder of the new project (absent or empty)")->required();
        cli.add_option("--name", *name, "Name of the game (default: the folder's name)");
        return [dir, name] {
            if (!velde::newproject::CreateProject(*dir, *name)) return 1;
            velde::lua::State state;
            Framework::RegisterAllBindings(state);
            if (!velde::lua::WriteStubs(state, std::filesystem::path(*dir) / ".stubs")) return 1;
            std::printf("created %s; run it with\n  velde run --project %s --watch\n", dir->c_str(), dir->c_str());
            return 0;
        };
    }};

}  // namespace
