#include "tools/pack/lua_syntax_check.h"

#include <lua.hpp>

#include <cctype>
#include <memory>

namespace velde::pack {

namespace {

// The compiler's message is "<chunk id>:<line>: <what>"; the chunk id is cut to a short
// tail for long names, so it is replaced by the full file name.
std::string WithFullFileName(const std::string& message, const std::string& fileName) {
    for (size_t colon = message.find(':'); colon != std::string::npos; colon = message.find(':', colon + 1)) {
        size_t end = colon + 1;
        while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
        if (end > colon + 1 && end < message.size() && message[end] == ':')
            return fileName + message.substr(colon);
    }
    return fileName + ": " + message;
}

}  // namespace

std::optional<std::string> LuaSyntaxError(std::string_view source, const std::string& fileName) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), lua_close);
    if (!L) return fileName + ": cannot create a Lua state to compile it";
    const std::string chunk = "@" + fileName;
    // Loading only compiles: the chunk is left on the stack and never called.
    if (luaL_loadbuffer(L.get(), source.data(), source.size(), chunk.c_str()) == 0) return std::nullopt;
    const char* text = lua_tostring(L.get(), -1);
    return WithFullFileName(text ? text : "unknown error", fileName);
}

}  // namespace velde::pack
