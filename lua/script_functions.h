#pragma once
// Finding script-defined methods of native objects: the function a script stored on
// the script-side class table of an object's class, or of one of its bases. Works for
// objects that were never handed to Lua (the class table exists either way).

#include "engine/core/object.h"
#include "lua/class_info.h"
#include "lua/proxy.h"
#include "lua/refs.h"
#include "lua/state.h"

#include <memory>
#include <string_view>
#include <typeinfo>

namespace velde::lua {

// Pushes the function and returns true, or pushes nothing and returns false. Script
// methods live in the script fields of the class tables, so the common case is a raw walk up
// the bases; only a class table whose metatable a script replaced is read through a
// protected lookup (a script error there is logged as a warning). cacheable, when given, is
// set to whether the answer holds until a class table is next written through its
// metatable (false when a replaced metatable took part).
bool PushScriptFunction(State& state, const ClassInfo& cls, std::string_view name, bool* cacheable = nullptr);

// Empty when the class has no such function. A script error raised while reading the
// class table (a script's own __index) is logged as a warning and gives an empty result.
FunctionRef FindScriptFunction(State& state, const ClassInfo& cls, std::string_view name);
// Searches from the most-derived declared class of the engine object.
FunctionRef FindScriptFunction(State& state, velde::Object* object, std::string_view name);

template <class T>
FunctionRef FindScriptFunction(State& state, const std::shared_ptr<T>& object, std::string_view name) {
    if (!object) return {};
    const ClassInfo* cls = nullptr;
    if constexpr (std::is_polymorphic_v<T>) cls = state.FindClass(typeid(*object));
    if (!cls) cls = state.FindClass(typeid(T));
    return cls ? FindScriptFunction(state, *cls, name) : FunctionRef();
}

// Whether Lua holds a proxy for a shared object now.
template <class T>
bool HasSharedProxy(State& state, const std::shared_ptr<T>& object) {
    if (!object) return false;
    const void* identity = object.get();
    if constexpr (std::is_polymorphic_v<T>) identity = dynamic_cast<const void*>(object.get());
    return HasProxy(state, identity);
}

}  // namespace velde::lua
