/*
 * Registers the newest reader and supplies defaults that find no script.
 */
#include "lua/file_utils.h"

namespace velde::lua {

LuaFileUtils::LuaFileUtils() { s_instance = this; }

LuaFileUtils::~LuaFileUtils() {
    // An older reader going away must not unregister a newer one.
    if (s_instance == this) s_instance = nullptr;
}

std::optional<std::string> LuaFileUtils::ReadFile(const std::string&) { return std::nullopt; }

std::string LuaFileUtils::SourceName(const std::string&) { return {}; }

}  // namespace velde::lua
