#pragma once
// The process-wide reader of script files. The state's loader asks the current
// instance; a framework installs its own (reading scripts from bundles) by deriving
// from this class. Without an instance no script can be read.

#include <optional>
#include <string>

namespace velde::lua {

class LuaFileUtils {
public:
    LuaFileUtils();
    virtual ~LuaFileUtils();
    LuaFileUtils(const LuaFileUtils&) = delete;
    LuaFileUtils& operator=(const LuaFileUtils&) = delete;

    // The instance constructed last, or null once that one is gone.
    static LuaFileUtils* Instance() { return s_instance; }

    // The text of a script by name ("Main.lua", "game/util"); nullopt when there is none.
    virtual std::optional<std::string> ReadFile(const std::string& fileName);
    // The name errors and tracebacks show for the script ReadFile read last under fileName
    // (where it came from); empty when the reader knows none.
    virtual std::string SourceName(const std::string& fileName);

    // Whether scripts come from archives; readers that know better switch it off.
    bool beZip = true;

private:
    inline static LuaFileUtils* s_instance = nullptr;
};

}  // namespace velde::lua
