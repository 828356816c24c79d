#pragma once
// The script loader of the framework: scripts are text assets in the script bundles,
// "assets/luabundle/<name>.lua.bytes", read synchronously through the resource manager.
// Constructing one makes it the process-wide script reader.

#include "lua/file_utils.h"

#include <optional>
#include <string_view>
#include <string>

namespace Framework {

class LuaFileProxy : public velde::lua::LuaFileUtils {
public:
    LuaFileProxy();

    // "Main" and "Main.lua" name the same asset; the lookup ignores letter case. Nullopt
    // when no bundle has the script (or there is no resource manager).
    std::optional<std::string> ReadFile(const std::string& fileName) override;
    // The project file the script was packed from ("Assets/Lua/Game/Foo.lua", in its own
    // letter case), so errors point at the file to edit.
    std::string SourceName(const std::string& fileName) override;

    static constexpr const char* kLuaBundleDir = "assets/luabundle";

private:
    std::string _lastRead, _lastSource;
};

}  // namespace Framework
