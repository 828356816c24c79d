/*
 * Checks the edges of the Lua state: how errors cross between C++ and scripts, how require finds
 * and remembers modules, how null pointers are pushed, and what references do once their state is
 * gone. Outcomes inside a script are kept in globals and read back from C++. The last two tests
 * build their own State instead of using the fixture, because one must close it midway and the
 * other passes the loader to the constructor.
 */
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/push.h"
#include "lua/refs.h"
#include "tests/lua/lua_fixture.h"

#include <gmock/gmock.h>

#include <cctype>
#include <map>
#include <optional>

namespace velde::lua::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(LuaTest, RuntimeErrorsCarryMessageAndTraceback) {
    try {
        // One function per line, so each expected line number names one frame: inner fails on 1,
        // outer calls it on 2.
        Run("local function inner() error('boom') end\n"
            "local function outer() inner() end\n"
            "outer()\n");
        // FAIL records a failure and returns from the test; it does not raise an Error that the
        // catch below could swallow.
        FAIL() << "no error";
    } catch (const Error& e) {
        // Exact equality also proves that the traceback is kept out of the message.
        EXPECT_EQ(e.message(), "test.lua:1: boom");
        EXPECT_THAT(e.traceback(), StartsWith("stack traceback:"));
        EXPECT_THAT(e.traceback(), HasSubstr("test.lua:2: in function 'outer'"));
    }
    try {
        Run("local x = = 1");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.message(), HasSubstr("test.lua:1:"));
    }
}

TEST_F(LuaTest, CallAndLogReportsWithContextAndLeavesTheStackClean) {
    lua_State* L = state.L();
    Run("function bad(x) return x.y.z end");
    LogCapture capture;
    // Taken before the function and its argument go on, so the later check fails if either of
    // them, or a placeholder for the result, is left behind.
    int top = lua_gettop(L);
    lua_getglobal(L, "bad");
    lua_pushinteger(L, 1);
    EXPECT_FALSE(CallAndLog(L, 1, 1, "calling bad"));
    EXPECT_EQ(lua_gettop(L), top);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_THAT(capture.entries()[0].message, StartsWith("calling bad: test.lua:1: attempt to index"));
    // The traceback starts at the failing function itself.
    EXPECT_THAT(capture.entries()[0].message, HasSubstr("stack traceback:\n\ttest.lua:1: in function"));
}

TEST_F(LuaTest, RequireIsCaseInsensitiveAndLoadsAModuleOnce) {
    std::map<std::string, int> reads;
    state.SetLoader([&](const std::string& name) -> std::optional<std::string> {
        std::string key = name;
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Counting under the lowercase key adds up all spellings of a module, so a second read
        // under another one would show.
        ++reads[key];
        if (key == "game/steps") return "runs = (runs or 0) + 1\nreturn { id = runs }";
        if (key == "game/flag") return "flagRuns = (flagRuns or 0) + 1";  // returns nothing
        if (key == "game/bad") return "error('bad module')";
        // Asks for itself while still loading, in another spelling, so the loop is seen only if
        // names are normalised first.
        if (key == "game/self") return "return require 'GAME.SELF'";
        return std::nullopt;
    });
    Run(R"(
        local a = require "Game.Steps"
        local b = require "game.steps"
        local c = require "GAME/STEPS.lua"
        same = a == b and b == c and a.id == 1
        flagSame = require "Game.Flag" == true and require "game.flag" == true
    )");
    EXPECT_TRUE(Eval<bool>("same"));
    EXPECT_EQ(Eval<int>("runs"), 1);
    // A module that returns nothing yields true, as in standard Lua, and is still remembered:
    // flagRuns stays 1.
    EXPECT_TRUE(Eval<bool>("flagSame"));
    EXPECT_EQ(Eval<int>("flagRuns"), 1);
    EXPECT_EQ(reads["game/steps"], 1);
    // A failing module reports its own line, and is not half-registered under another spelling.
    EXPECT_THAT(ErrorOf("require 'Game.Bad'"), HasSubstr("Game/Bad.lua:1: bad module"));
    EXPECT_THAT(ErrorOf("require 'game.bad'"), HasSubstr("loop or previous error loading module"));
    EXPECT_TRUE(Eval<bool>("package.loaded['game/bad'] == nil"));
    EXPECT_THAT(ErrorOf("require 'game.self'"), HasSubstr("loop or previous error loading module 'GAME.SELF'"));
    EXPECT_THAT(ErrorOf("require 'Game.Missing'"), HasSubstr("no script 'Game/Missing' in the script loader"));
}

TEST_F(LuaTest, PushArgOfNullPointersPushesNil) {
    lua_State* L = state.L();
    const char* none = nullptr;
    const char* text = "text";
    // A bare nullptr and a null const char* have different types but must both arrive as nil, not
    // as an empty string or a crash.
    PushArg(L, nullptr);
    PushArg(L, none);
    PushArg(L, text);
    PushArg(L, "literal");
    EXPECT_TRUE(lua_isnil(L, -4));
    EXPECT_TRUE(lua_isnil(L, -3));
    EXPECT_STREQ(lua_tostring(L, -2), "text");
    EXPECT_STREQ(lua_tostring(L, -1), "literal");
    lua_pop(L, 4);
}

// A C++ exception inside a bound function becomes a Lua error that scripts can catch;
// it never unwinds through Lua unconverted. The argument strings alive while it is
// thrown are destroyed (the sanitizer build checks for leaks).
TEST_F(LuaTest, CppExceptionsBecomeLuaErrors) {
    Creature c("c");
    SetGlobal("c", &c);
    // Twenty repeats make 280 characters, too long for the usual buffer inside a std::string, so a
    // skipped destructor would really leak heap memory.
    Run(R"(
        local ok, err = pcall(function() c:Fail(string.rep("long argument ", 20)) end)
        caught, message = ok, err
    )");
    // caught holds pcall's ok flag, so false is the success case here.
    EXPECT_FALSE(Eval<bool>("caught"));
    EXPECT_THAT(Eval<std::string>("message"), StartsWith("test.lua:2: failed: long argument"));
    // Uncaught, the error reaches C++ as lua::Error with the position of the call.
    EXPECT_THAT(ErrorOf("c:Fail('x')"), HasSubstr("test.lua:1: failed: x"));
    // A raw lua_CFunction that throws is converted by the wrapper as well.
    lua_pushcfunction(state.L(), [](lua_State*) -> int { throw std::logic_error("raw throw"); });
    lua_setglobal(state.L(), "rawThrow");
    EXPECT_THAT(ErrorOf("rawThrow()"), HasSubstr("raw throw"));
}

// Lua -> C++ -> Lua -> error: the inner failure comes back to the outer script as a
// Lua error with the inner message, and everything in between unwinds cleanly.
TEST_F(LuaTest, NestedCallsPropagateErrorsBothWays) {
    Class<Handle>(state, "Game.Handle").Static("CallBack", [](FunctionRef f) {
        // keep has a destructor to run when the error from Call passes through this frame; the
        // return is not reached.
        std::string keep = "alive across the error";
        f.Push(f.state());
        Call(f.state(), 0, 0);
        return keep;
    });
    Run(R"(
        local ok, err = pcall(Game.Handle.CallBack, function() error("inner failure") end)
        nestedOk, nestedErr = ok, err
    )");
    EXPECT_FALSE(Eval<bool>("nestedOk"));
    EXPECT_THAT(Eval<std::string>("nestedErr"), HasSubstr("inner failure"));
    EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(LuaRefs, ReferencesAreSafeAfterTheStateCloses) {
    // Declared outside the block so that they outlive the state, which closes at its end.
    FunctionRef function;
    TableRef table;
    FunctionRef released;
    {
        State state;
        state.DoString("function f() return 1 end; t = {}", "refs.lua");
        function = FunctionRef::Global(state, "f");
        lua_getglobal(state.L(), "t");
        // FromStack leaves the table on the stack, so it is popped by hand.
        table = TableRef::FromStack(state.L(), -1);
        lua_pop(state.L(), 1);
        released = function;
        EXPECT_TRUE(function && table);
        EXPECT_FALSE(FunctionRef::Global(state, "t"));  // not a function
        EXPECT_FALSE(FunctionRef::Global(state, "missing.path"));
        EXPECT_TRUE(released.Release());  // shared by every copy
        EXPECT_FALSE(function);
        // Release emptied every copy, so take a new reference; this one is still held when the
        // state closes.
        function = FunctionRef::Global(state, "f");
    }
    EXPECT_FALSE(function);
    EXPECT_FALSE(table);
    EXPECT_FALSE(function.Push());
    EXPECT_FALSE(function.Release());
    EXPECT_FALSE(table.Release());
    EXPECT_EQ(function.state(), nullptr);
}

TEST(LuaLoader, RequireAndMainScriptReadThroughTheLoader) {
    std::map<std::string, std::string> files = {
        {"Main.lua", "local util = require 'game.util'\nresult = util.twice(21)\n"},
        {"game/util", "local M = {}\nfunction M.twice(x) return x * 2 end\nreturn M\n"},
        {"game/broken", "function oops(\n"},
        {"game/fails", "local function f() error('module failed') end\nf()\n"},
    };
    std::vector<std::string> asked;
    State state([&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        auto it = files.find(name);
        if (it == files.end()) return std::nullopt;
        return it->second;
    });
    state.DoModule("Main.lua");
    lua_getglobal(state.L(), "result");
    EXPECT_EQ(lua_tointeger(state.L(), -1), 42);
    lua_pop(state.L(), 1);
    // Main.lua is asked for as given, while 'game.util' arrives with a slash and no extension.
    EXPECT_EQ(asked, (std::vector<std::string>{"Main.lua", "game/util"}));

    auto errorOf = [&](const std::string& code) {
        try {
            state.DoString(code, "main.lua");
        } catch (const Error& e) {
            // what() is used because the checks below want the traceback as well as the message.
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_THAT(errorOf("require 'game.missing'"), HasSubstr("no script 'game/missing' in the script loader"));
    EXPECT_THAT(errorOf("require 'game.broken'"), HasSubstr("game/broken.lua:2:"));
    std::string fails = errorOf("require 'game/fails'");
    EXPECT_THAT(fails, HasSubstr("game/fails.lua:1: module failed"));
    EXPECT_THAT(fails, HasSubstr("stack traceback:"));
    EXPECT_THROW(state.DoModule("Absent.lua"), Error);
    // The file system is not a source of modules.
    EXPECT_THAT(errorOf("require 'os_module_that_is_not_here'"), Not(HasSubstr("no file")));
}

}  // namespace
}  // namespace velde::lua::test
