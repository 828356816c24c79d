/*
 * Keeps Lua values alive from C++ through registry references. Each slot pairs a reference with
 * the state's token, whose L is checked before Lua is touched, so a Reference may outlive its
 * state.
 */
#include "lua/refs.h"

namespace velde::lua {

// Works on a copy, since luaL_ref pops what it stores; the value at idx stays in place.
Reference::Reference(lua_State* L, int idx) {
    State& state = State::From(L);
    lua_pushvalue(L, idx);
    slot_ = std::make_shared<Slot>();
    slot_->token = state.token();
    slot_->ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

Reference::Slot::~Slot() { Release(); }

// Returns true only when this call freed the reference. Resetting ref makes a repeated call, or
// the destructor after an explicit release, a harmless no-op.
bool Reference::Slot::Release() {
    if (ref == LUA_NOREF || !token || !token->L) {
        ref = LUA_NOREF;
        return false;
    }
    luaL_unref(token->L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
    return true;
}

bool Reference::valid() const { return slot_ && slot_->ref != LUA_NOREF && slot_->token->L; }

lua_State* Reference::state() const { return slot_ && slot_->token ? slot_->token->L : nullptr; }

bool Reference::Push(lua_State* L) const {
    if (!valid()) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
    return true;
}

bool Reference::Push() const { return valid() && Push(slot_->token->L); }

bool Reference::Release() { return slot_ && slot_->Release(); }

FunctionRef FunctionRef::FromStack(lua_State* L, int idx) {
    if (!lua_isfunction(L, idx)) return {};
    return FunctionRef(L, idx);
}

FunctionRef FunctionRef::Global(State& state, const std::string& name) {
    lua_State* L = state.L();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!lua_istable(L, -1)) {
            // Reached when an earlier part of the path is missing or not a table.
            lua_pop(L, 1);
            return {};
        }
        // Raw reads: a script's strict-globals metatable must not raise outside a protected call.
        lua_pushlstring(L, part.data(), part.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        // For "a.b", the first pass replaces the globals with a, the second replaces a with b and
        // stops here.
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Anything but a function gives an empty reference.
    FunctionRef ref = FromStack(L, -1);
    lua_pop(L, 1);
    return ref;
}

TableRef TableRef::FromStack(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) return {};
    return TableRef(L, idx);
}

}  // namespace velde::lua
