// The scripts' JSON module on a real Lua state: decode and encode round trips, what JSON
// cannot hold, and bad text reported with its position.

#include "framework/base/json_lua.h"

#include "lua/state.h"
#include "lua/stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace Framework {
namespace {

using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so globals set by one test's chunks never reach
// another. Within a test they persist, and the bad-text test needs that.
class JsonLuaTest : public ::testing::Test {
protected:
    JsonLuaTest() { RegisterJsonBindings(state_); }

    // Runs a chunk that returns one string.
    std::string Run(const std::string& code) {
        // Wrapping the code in a function called on the spot lets it use locals and return.
        // Assigning to the single name result keeps just the first returned value, so a chunk that
        // wants to show two must join them itself.
        state_.DoString("result = (function() " + code + " end)()", "test.lua");
        lua_getglobal(state_.L(), "result");
        // lua_tostring points into memory owned by Lua, so the text is copied into out before the
        // pop may let it be collected. lua_isstring also accepts numbers; nil, booleans and tables
        // give the placeholder.
        std::string out = lua_isstring(state_.L(), -1) ? lua_tostring(state_.L(), -1) : "<not a string>";
        lua_pop(state_.L(), 1);
        return out;
    }

    velde::lua::State state_;
};

// The empty table in tags is marked with Json.Array and encodes as [], while the unmarked one
// inside nested becomes {}. Whole strings can be compared because object keys come out sorted,
// whatever order pairs would visit them in. The comparison walks both tables, as a key present
// only in b would escape the first loop.
TEST_F(JsonLuaTest, NestedTablesAndArraysRoundTrip) {
    // A script-side deep comparison: decode(encode(x)) is x, and encode(decode(t)) is t.
    EXPECT_EQ(Run(R"lua(
        local function same(a, b)
            if type(a) ~= type(b) then return false end
            if type(a) ~= "table" then return a == b end
            for k, v in pairs(a) do if not same(v, b[k]) then return false end end
            for k in pairs(b) do if a[k] == nil then return false end end
            return true
        end
        local value = {name = "crate", size = {1, 2.5, -3}, tags = {}, nested = {{a = {true, false}}, {}},
                       nothing = Json.null, text = "line\n\"quoted\" \xE4\xB8\xAD", big = 2^53}
        Json.Array(value.tags)
        local text = assert(Json.Encode(value))
        local back = assert(Json.Decode(text))
        if not same(value, back) then return "differs: " .. text end
        return assert(Json.Encode(back)) == text and text or "second encoding differs"
    )lua"),
              R"({"big":9007199254740992,"name":"crate","nested":[{"a":[true,false]},{}],"nothing":null,)"
              R"("size":[1,2.5,-3],"tags":[],"text":"line\n\"quoted\" 中"})");
    // Text from elsewhere: arrays stay arrays (also empty ones), null stays null.
    EXPECT_EQ(Run(R"lua(return Json.Encode(Json.Decode('{"list": [], "obj": {}, "n": [null, 1e3, 0.5]}')))lua"),
              R"({"list":[],"n":[null,1000,0.5],"obj":{}})");
    // Decoded arrays are ordinary Lua sequences counted from 1: t[1] + t[2] is 10 + 20, and #t is
    // 2.
    EXPECT_EQ(Run(R"lua(local t = Json.Decode('[10, 20]') return t[1] + t[2] .. " " .. #t)lua"), "30 2");
    EXPECT_EQ(Run(R"lua(return Json.Encode({x = 1, y = {1, 2}}, true))lua"), "{\n  \"x\": 1,\n  \"y\": [\n    1,\n    2\n  ]\n}");
    // With index 2 absent the table is no sequence, so it becomes an object whose number keys are
    // written as strings; the gap is not filled with null.
    EXPECT_EQ(Run(R"lua(return Json.Encode({[1] = "a", [3] = "c"}))lua"), R"({"1":"a","3":"c"})");
    EXPECT_EQ(Run(R"lua(return Json.Encode("plain"))lua"), R"("plain")");
}

TEST_F(JsonLuaTest, BadTextIsReportedWithItsPosition) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Bytes are counted from 1 across line breaks: in the second text x is the ninth byte, but
    // third on its line. The unterminated text has 19 bytes, so the error sits one past its end,
    // at 20. In "trailing" the t and r still match the literal true, and the a at byte 7 does not.
    const Case cases[] = {
        {R"({"a": 1,})", "line 1, column 9 (byte 9): syntax error while parsing object key"},
        {"[1, 2\n, x]", "line 2, column 3 (byte 9): syntax error while parsing value"},
        {"", "line 1, column 1 (byte 1): syntax error while parsing value - unexpected end of input"},
        {R"({"a": "unterminated)", "line 1, column 20 (byte 20)"},
        {"[1] trailing", "line 1, column 7 (byte 7): syntax error while parsing value - invalid literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // value and err are globals so that the separate chunks below can read them. The long
        // bracket [==[ passes quotes and closing brackets through without escaping.
        state_.DoString(std::string("value, err = Json.Decode([==[") + c.text + "]==])", "test.lua");
        EXPECT_EQ(Run("return tostring(value)"), "nil");
        EXPECT_THAT(Run("return err"), HasSubstr(c.message));
    }
    // Deeper than the module follows: refused, not a crash.
    EXPECT_EQ(Run("local v, err = Json.Decode(string.rep('[', 600) .. string.rep(']', 600)) return err"),
              "nested deeper than 512 levels");
}

// The reported place starts at value and grows by .key for a named field or [i] for an array
// element, counted from 1 as in Lua.
TEST_F(JsonLuaTest, ValuesJsonCannotHoldAreRefusedWithWhere) {
    struct Case {
        const char* value;
        const char* message;
    };
    // Each entry is a Lua expression pasted in as an argument, which is why the self-containing
    // table is built by a function called in place. '\\255' reaches Lua as the escape \255, a
    // single byte that UTF-8 never uses.
    const Case cases[] = {
        {"{f = print}", "value.f: a function has no JSON form"},
        {"{list = {1, 0/0}}", "value.list[2]: NaN has no JSON form"},
        {"{1/0}", "value[1]: an infinity has no JSON form"},
        {"(function() local t = {} t.self = t return t end)()", "value.self: the table contains itself"},
        {"{[true] = 1}", "value: a boolean key cannot name a JSON object field"},
        {"{s = '\\255'}", "text that is not UTF-8 cannot be written as JSON"},
        {"coroutine.create(print)", "value: a thread has no JSON form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Run passes on one string, so both results are joined; tostring is needed because
        // concatenating nil raises an error in Lua.
        EXPECT_EQ(Run(std::string("local text, err = Json.Encode(") + c.value + ") return tostring(text) .. ' ' .. err"),
                  std::string("nil ") + c.message);
    }
}

TEST_F(JsonLuaTest, TheStubsShowTheModule) {
    const velde::lua::ClassInfo* info = state_.FindClass("Json");
    // A fatal check, since info is dereferenced on the next line.
    ASSERT_NE(info, nullptr);
    const std::string stub = velde::lua::ClassStub(state_, *info);
    EXPECT_THAT(stub, HasSubstr("---@field null lightuserdata (constant)"));
    EXPECT_THAT(stub, HasSubstr("---@param text string\n---@return any, string?\nfunction Json.Decode(text) end"));
    EXPECT_THAT(stub, HasSubstr("function Json.Encode(value, pretty) end"));
}

}  // namespace
}  // namespace Framework
