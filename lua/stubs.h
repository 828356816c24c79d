#pragma once
// Annotation stubs for the Lua language server (LuaLS / EmmyLua): one file per declared
// class with its base, fields, methods and their parameter and result types, and one
// for the prelude's value types and events, so editors complete and check script code.

#include "lua/state.h"

#include <filesystem>
#include <string>

namespace velde::lua {

// The stub text of one class.
std::string ClassStub(const State& state, const ClassInfo& cls);

// Writes "<ClassName>.lua" for every declared class and "Prelude.lua" (with the global
// script events) into dir (created when missing), after removing the stub files of an
// earlier run: only .lua files there that start with the stub header. False, with a log
// line, when a file cannot be written.
bool WriteStubs(const State& state, const std::filesystem::path& dir);

}  // namespace velde::lua
