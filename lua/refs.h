#pragma once
// Handles to Lua values held by native code.
//
// A reference is released explicitly with Release() (all copies share it), or when its
// last copy goes away. Every operation is safe after the state has closed: Push and
// Release report false and touch nothing.

#include "lua/state.h"

#include <lua.hpp>

#include <memory>

namespace velde::lua {

class Reference {
public:
    Reference() = default;

    // True while the value is held and its state is open.
    bool valid() const;
    explicit operator bool() const { return valid(); }
    // Pushes the value onto its state's stack (L must be that state or one of its
    // threads); false, pushing nothing, when the reference is not valid.
    bool Push(lua_State* L) const;
    bool Push() const;
    // Drops the value for every copy of this reference; false when there was nothing to drop.
    bool Release();
    // The state's main thread, or null once it closed.
    lua_State* state() const;

    friend bool operator==(const Reference& a, const Reference& b) { return a.slot_ == b.slot_; }

protected:
    // Takes a reference to the value at idx.
    Reference(lua_State* L, int idx);

private:
    struct Slot {
        std::shared_ptr<StateToken> token;
        int ref = LUA_NOREF;
        ~Slot();
        bool Release();
    };
    std::shared_ptr<Slot> slot_;
};

class FunctionRef : public Reference {
public:
    FunctionRef() = default;
    // The function at idx; an empty reference when the value is not a function.
    static FunctionRef FromStack(lua_State* L, int idx);
    // A global function by name (dotted paths allowed); empty when there is none.
    static FunctionRef Global(State& state, const std::string& name);

private:
    using Reference::Reference;
};

class TableRef : public Reference {
public:
    TableRef() = default;
    // The table at idx; an empty reference when the value is not a table.
    static TableRef FromStack(lua_State* L, int idx);

private:
    using Reference::Reference;
};

}  // namespace velde::lua
