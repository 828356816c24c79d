#pragma once
// Compiles a Lua source the way the script loader will, without running it, so a script
// that cannot load fails the pack instead of the game.

#include <optional>
#include <string>
#include <string_view>

namespace velde::pack {

// nullopt when the source compiles; else the compiler's error as "<fileName>:<line>: <what>",
// with the file named in full (the compiler shortens long chunk names).
std::optional<std::string> LuaSyntaxError(std::string_view source, const std::string& fileName);

}  // namespace velde::pack
