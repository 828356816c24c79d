/*
 * Puts native objects into globals of a fresh Lua state, lets script text use them, and checks
 * what comes back as C++ values, object state or error text. Creature and its subclasses are
 * pushed as raw pointers, so the test keeps ownership and can destroy them under a live proxy;
 * Handle is pushed as a shared_ptr, so Lua shares in keeping it alive. The tests go from member
 * lookup and proxy identity to dead objects, bad arguments, lookup of script functions and value
 * conversion.
 */
#include "lua/binding.h"
#include "lua/call.h"
#include "lua/script_functions.h"
#include "tests/lua/lua_fixture.h"

#include <gmock/gmock.h>

namespace velde::lua::test {
namespace {

using ::testing::HasSubstr;

TEST_F(LuaTest, MethodsPropertiesConstantsAndBases) {
    Dragon dragon("smaug");
    SetGlobal("d", &dragon);
    // health starts at 10, so 10 - 3 leaves 7.
    EXPECT_EQ(Eval<int>("d:Hit(3)"), 7);  // a base method on a derived object
    EXPECT_EQ(Eval<int>("d:Breathe(4)"), 12);
    EXPECT_EQ(Eval<std::string>("d:Describe() .. '/' .. d:GetName()"), "creature smaug/smaug");
    Run("d.health = 42");
    EXPECT_EQ(dragon.health, 42);
    EXPECT_EQ(Eval<int>("d.health + d.fire"), 45);
    EXPECT_EQ(Eval<int>("d.id"), dragon.GetInstanceID());
    // 100 + 2: the constant is declared on Creature, so reading it through Dragon also proves that
    // class tables look in their bases.
    EXPECT_EQ(Eval<int>("Dragon.kMaxHealth + Creature.Mood.Angry"), 102);
    EXPECT_THAT(ErrorOf("d.fire = 1"), HasSubstr("property 'fire' of Dragon is read-only"));
    // Scripts may keep their own fields on a native object.
    Run("d.tag = 'boss'");
    EXPECT_EQ(Eval<std::string>("d.tag"), "boss");
}

TEST_F(LuaTest, OneProxyPerObjectWhileLuaHoldsIt) {
    Creature a("a");
    auto handle = std::make_shared<Handle>("x");
    SetGlobal("a1", &a);
    SetGlobal("a2", &a);
    SetGlobal("h1", handle);
    SetGlobal("h2", handle);
    // rawequal skips any __eq, so this holds only if both globals carry the very same proxy.
    EXPECT_TRUE(Eval<bool>("rawequal(a1, a2) and rawequal(h1, h2)"));
    // Fields stored through one reference are seen through the other.
    Run("a1.note = 1; h1.uses = 5");
    EXPECT_EQ(Eval<int>("a2.note + h2.uses"), 6);
    EXPECT_EQ(handle->uses, 5);
}

TEST_F(LuaTest, DynamicTypeIsTheMostDerivedDeclaredClass) {
    Dragon dragon("d");
    Wyrm wyrm("w");
    // The cast hides the Dragon from the compiler, so the proxy's class has to come from the
    // runtime type.
    SetGlobal("asCreature", static_cast<Creature*>(&dragon));
    SetGlobal("wyrm", static_cast<Creature*>(&wyrm));
    EXPECT_EQ(Eval<std::string>("tostring(asCreature):match('^%a+')"), "Dragon");
    // fire is 3 in both objects: 3 * 1 + 3 * 2 = 9. Wyrm itself is not declared and gets Dragon's
    // methods.
    EXPECT_EQ(Eval<int>("asCreature:Breathe(1) + wyrm:Breathe(2)"), 9);
}

TEST_F(LuaTest, DestroyedEngineObjectIsAClearErrorNotACrash) {
    auto creature = std::make_unique<Creature>("gone");
    SetGlobal("c", creature.get());
    // Kill only marks the object; its memory stays valid until the reset below, so the loop tests
    // the mark alone.
    Run("c:Kill()");
    // Calls, property reads and property writes all point at the script line.
    for (const char* code : {"\nc:Hit(1)", "\nlocal x = c.health", "\nc.health = 3", "\nlocal x = c.id"})
        EXPECT_THAT(ErrorOf(code), HasSubstr("test.lua:2: attempt to use a destroyed Creature")) << code;
    creature.reset();  // memory gone while Lua still holds the proxy
    EXPECT_THAT(ErrorOf("c:Describe()"), HasSubstr("test.lua:1: attempt to use a destroyed Creature"));
    EXPECT_EQ(Eval<std::string>("tostring(c)"), "Creature (destroyed)");
}

TEST_F(LuaTest, WrongArgumentTypesGiveBadArgumentMessages) {
    Creature c("c");
    SetGlobal("c", &c);
    // A colon call does not count the object, so 'x' is argument #1; in a dot call the object
    // itself is #1.
    struct Case {
        const char* code;
        const char* message;
    } cases[] = {
        {"c:Hit('x')", "bad argument #1 to 'Hit' (number expected, got string)"},
        {"c:Hit()", "bad argument #1 to 'Hit' (number expected, got no value)"},
        {"c.Hit(nil, 1)", "bad argument #1 to 'Hit' (Creature expected, got nil)"},
        {"c.Hit(Game.Handle.Open('p'), 1)", "bad argument #1 to 'Hit' (Creature expected, got Game.Handle)"},
        {"c:Fail({})", "bad argument #1 to 'Fail' (string expected, got table)"},
        {"Game.Handle.Open(nil)", "bad argument #1 to 'Open' (string expected, got nil)"},
    };
    for (const Case& test : cases) EXPECT_THAT(ErrorOf(test.code), HasSubstr(test.message)) << test.code;
}

TEST_F(LuaTest, ScriptMethodsOnClassTablesAreFoundForExactClassAndBases) {
    Run(R"(
        function Creature:OnHit(n) return "creature " .. n end
        function Dragon:OnRoar() return "roar" end
    )");
    Dragon neverPushed("quiet");
    Creature plain("plain");
    EXPECT_FALSE(HasProxy(state, neverPushed));
    FunctionRef onHit = FindScriptFunction(state, &neverPushed, "OnHit");  // through the base
    FunctionRef onRoar = FindScriptFunction(state, &neverPushed, "OnRoar");
    EXPECT_TRUE(onHit);
    EXPECT_TRUE(onRoar);
    EXPECT_FALSE(FindScriptFunction(state, &plain, "OnRoar"));  // not on the base
    EXPECT_FALSE(FindScriptFunction(state, &plain, "OnMissing"));
    EXPECT_FALSE(HasProxy(state, neverPushed));  // looking up does not hand the object to Lua

    lua_State* L = state.L();
    // Function, then self, then the argument: Call takes 2 arguments and leaves 1 result, which is
    // popped after its text has been read.
    onHit.Push(L);
    Push(L, &neverPushed);
    lua_pushinteger(L, 5);
    Call(L, 2, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "creature 5");
    lua_pop(L, 1);

    // A script __index that raises while the class table is read: a warning, no function.
    Run("setmetatable(Creature, { __index = function() error('broken lookup') end })");
    LogCapture capture;
    // OnOther is in no class table, so the lookup falls through to the raising __index.
    EXPECT_FALSE(FindScriptFunction(state, &plain, "OnOther"));
    EXPECT_EQ(capture.Count("broken lookup"), 1u);
}

TEST_F(LuaTest, ArgumentConversionRoundTrips) {
    // The fixture has already declared Game.Handle; this adds statics to the same class.
    Class<Handle>(state, "Game.Handle")
        .Static("Echo", [](bool b, int i, double d, const std::string& s) { return s + std::to_string(i + d) + (b ? "T" : "F"); })
        .Static("Bytes", [](std::vector<uint8_t> bytes) { return bytes; })
        .Static("Join", [](const std::vector<std::string>& parts) {
            std::string out;
            for (auto& p : parts) out += p + ";";
            return out;
        })
        .Static("Split", [](const std::string& s) { return std::vector<std::string>{s, s + s}; })
        .Static("Scale", [](glm::vec3 v, float k) { return v * k; })
        .Static("Maybe", [](std::optional<int> v) { return v ? std::optional<std::string>("some") : std::nullopt; })
        .Static("Apply", [](FunctionRef f, int x) {
            lua_State* L = f.state();
            f.Push(L);
            lua_pushinteger(L, x);
            Call(L, 1, 1);
            int r = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 1);
            return r;
        });
    // 2 + 0.5 is 2.5, which std::to_string writes with six decimals.
    EXPECT_EQ(Eval<std::string>("Game.Handle.Echo(true, 2, 0.5, 'v')"), "v2.500000T");
    // The explicit length 3 keeps the zero byte; built from the bare literal, the expected string
    // would end after 'a'.
    EXPECT_EQ(Eval<std::string>("Game.Handle.Bytes('a\\0b')"), std::string("a\0b", 3));
    EXPECT_EQ(Eval<std::string>("Game.Handle.Join({'a', 'b'})"), "a;b;");
    EXPECT_EQ(Eval<std::string>("table.concat(Game.Handle.Split('x'), ',')"), "x,xx");
    EXPECT_THAT(ErrorOf("Game.Handle.Join({'a', {}})"), HasSubstr("bad element #2 (string expected, got table)"));
    // Value types come back as prelude objects with their operators.
    EXPECT_EQ(Eval<std::string>("tostring(Game.Handle.Scale(Vector3(1, 2, 3), 2) + Vector3.one)"), "(3.00, 5.00, 7.00)");
    EXPECT_EQ(Eval<std::string>("tostring(Game.Handle.Maybe(1)) .. tostring(Game.Handle.Maybe(nil))"), "somenil");
    EXPECT_EQ(Eval<int>("Game.Handle.Apply(function(x) return x * 3 end, 4)"), 12);
}

TEST_F(LuaTest, SharedObjectsLiveWhileLuaHoldsThem) {
    // A weak_ptr watches the handle without keeping it alive; once the block ends, Lua is the only
    // owner.
    std::weak_ptr<Handle> weak;
    {
        auto handle = std::make_shared<Handle>("kept");
        weak = handle;
        SetGlobal("h", handle);
    }
    state.CollectGarbage();
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(Eval<std::string>("h.path"), "kept");
    Run("h = nil");
    // Clearing the global only makes the proxy unreachable; its share of the handle is given up
    // when the collector frees it.
    state.CollectGarbage();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace velde::lua::test
