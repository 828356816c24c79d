#pragma once
// Debug-build check that a scope leaves the Lua stack as it found it (plus an expected
// number of pushed values). A scope left by an exception is not checked: the stack is
// the catcher's to restore. Release builds compile it away.

#include <lua.hpp>

#include <cassert>
#include <exception>

namespace velde::lua {

#ifndef NDEBUG
class StackGuard {
public:
    explicit StackGuard(lua_State* L, int pushed = 0)
        : L_(L), expected_(lua_gettop(L) + pushed), exceptions_(std::uncaught_exceptions()) {}
    ~StackGuard() {
        assert((std::uncaught_exceptions() > exceptions_ || lua_gettop(L_) == expected_) &&
               "Lua stack not balanced");
    }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    lua_State* L_;
    int expected_;
    int exceptions_;
};
#else
class StackGuard {
public:
    explicit StackGuard(lua_State*, int = 0) {}
};
#endif

// Restores the stack top on scope exit, whatever happened in between.
class StackRestore {
public:
    explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~StackRestore() { lua_settop(L_, top_); }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

private:
    lua_State* L_;
    int top_;
};

}  // namespace velde::lua
