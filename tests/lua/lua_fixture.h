#pragma once
// A fresh state with the test classes declared, and short helpers to run script text.

#include "engine/core/log.h"
#include "lua/convert.h"
#include "lua/error.h"
#include "lua/state.h"
#include "tests/lua/test_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace velde::lua::test {

class LuaTest : public ::testing::Test {
protected:
    LuaTest() { DeclareTestClasses(state); }

    void Run(const std::string& code) { state.DoString(code, "test.lua"); }

    // Runs "return <expression>" and reads the result as T.
    template <class T>
    T Eval(const std::string& expression) {
        lua_State* L = state.L();
        state.DoString("__result = " + expression, "eval.lua");
        lua_getglobal(L, "__result");
        T value = Convert<T>::Get(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // The message of the error a chunk raises ("" when it runs fine).
    std::string ErrorOf(const std::string& code) {
        try {
            Run(code);
        } catch (const Error& e) {
            return e.message();
        }
        return "";
    }

    template <class T>
    void SetGlobal(const char* name, const T& value) {
        Push(state.L(), value);
        lua_setglobal(state.L(), name);
    }

    State state;
};

}  // namespace velde::lua::test
