/*
 * Checks two things script authors rely on: the annotation stubs generated from the declared
 * classes, and the value types of the prelude. For stubs, classes and events are declared first,
 * then written to a temporary folder or rendered as text, and the output is searched for exact
 * lines. A second write into the same folder checks which old files go and which stay. For value
 * types, expressions are evaluated in Lua and compared by value or by error message.
 */
#include "lua/binding.h"
#include "lua/stubs.h"
#include "tests/lua/lua_fixture.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

#include <fstream>
#include <string>
#include <utility>

namespace velde::lua::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The temporary stream closes at the end of the statement, so the text is on disk when the next
// call looks.
void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST_F(LuaTest, StubsCarryClassesBasesAndSignatures) {
    velde::test::TempDir dir;
    // The stubs folder does not exist yet, so WriteStubs has to create it; without its files the
    // checks below mean nothing.
    ASSERT_TRUE(WriteStubs(state, dir.path() / "stubs"));
    std::string dragon = velde::test::ReadFile(dir.path() / "stubs" / "Dragon.lua");
    EXPECT_THAT(dragon, HasSubstr("---@class Dragon : Creature\n"));
    EXPECT_THAT(dragon, HasSubstr("---@field fire integer (read-only)\n"));
    // The name comes from the list given at declaration, the types from the C++ signature; the
    // object is implied by the colon.
    EXPECT_THAT(dragon, HasSubstr("---@param times integer\n---@return integer\nfunction Dragon:Breathe(times) end\n"));
    std::string creature = velde::test::ReadFile(dir.path() / "stubs" / "Creature.lua");
    EXPECT_THAT(creature, HasSubstr("---@field health integer\n"));
    EXPECT_THAT(creature, HasSubstr("---@field kMaxHealth integer (constant)\n"));
    EXPECT_THAT(creature, HasSubstr("---@param why string\nfunction Creature:Fail(why) end\n"));
    EXPECT_THAT(creature, HasSubstr("---@enum Creature.Mood\n"));
    std::string handle = velde::test::ReadFile(dir.path() / "stubs" / "Game.Handle.lua");
    EXPECT_THAT(handle, HasSubstr("Game = Game or {}\n---@class Game.Handle\n"));
    // Open returns a shared_ptr, which may be null, hence the |nil.
    EXPECT_THAT(handle, HasSubstr("---@param path string\n---@return Game.Handle|nil\nfunction Game.Handle.Open(path) end"));
    EXPECT_THAT(velde::test::ReadFile(dir.path() / "stubs" / "Prelude.lua"), HasSubstr("---@class Vector3"));
}

TEST_F(LuaTest, AMemberDeclaredAgainReplacesTheEarlierOne) {
    // A later subsystem adds to a class that is already declared.
    Class<Creature>(state, "Creature")
        .Method("Hit", [](Creature& c, int damage, int times) { return c.Hit(damage * times); }, {"damage", "times"});
    std::string creature = ClassStub(state, *state.FindClass("Creature"));
    EXPECT_THAT(creature, HasSubstr("function Creature:Hit(damage, times) end"));
    EXPECT_THAT(creature, Not(HasSubstr("function Creature:Hit(damage) end")));
    Creature c("c");
    SetGlobal("c", &c);
    // 10 - 2 * 3 = 4; the earlier one-argument Hit would have left 8.
    EXPECT_EQ(Eval<int>("c:Hit(2, 3)"), 4);
}

TEST_F(LuaTest, StubsShowScriptEventsAndReplaceTheirOwnEarlierFiles) {
    Class<Creature>(state, "Creature").ScriptEvent("OnHurt", {{"damage", "integer"}, {"by", "Creature?"}}, "after a hit");
    state.DeclareGlobalEvent("OnWorldReady", {{"count", "integer"}});
    velde::test::TempDir dir;
    std::filesystem::path out = dir.path() / "stubs";
    ASSERT_TRUE(WriteStubs(state, out));
    std::string creature = velde::test::ReadFile(out / "Creature.lua");
    EXPECT_THAT(creature, HasSubstr("---@field OnHurt fun(self: Creature, damage: integer, by: Creature?) script event: "
                                    "define it to receive the call; after a hit\n"));
    EXPECT_THAT(creature, Not(HasSubstr("function Creature:OnHurt")));  // nothing is bound
    EXPECT_THAT(velde::test::ReadFile(out / "Prelude.lua"),
                HasSubstr("---@type fun(count: integer)|nil\nOnWorldReady = nil\n"));
    // Declaring an event only documents it: the names stay nil until a script defines them.
    EXPECT_TRUE(Eval<bool>("Creature.OnHurt == nil and OnWorldReady == nil"));

    // A stub of a class that no longer exists goes; files the writer did not make stay.
    std::filesystem::copy_file(out / "Dragon.lua", out / "Wyvern.lua");
    // The two files probe one sign each: Mine.lua has the extension but not the ---@meta line,
    // notes.txt has the line but not the extension.
    WriteText(out / "Mine.lua", "-- my own annotations\n");
    WriteText(out / "notes.txt", "---@meta\n");
    // No class Wyvern is declared, so the copied stub is the stale one this write must remove.
    ASSERT_TRUE(WriteStubs(state, out));
    EXPECT_FALSE(std::filesystem::exists(out / "Wyvern.lua"));
    EXPECT_TRUE(std::filesystem::exists(out / "Dragon.lua"));
    EXPECT_EQ(velde::test::ReadFile(out / "Mine.lua"), "-- my own annotations\n");
    EXPECT_TRUE(std::filesystem::exists(out / "notes.txt"));
}

// A wrong operand is reported at the script line that did the arithmetic.
TEST_F(LuaTest, ValueTypeArithmeticWithAWrongOperandNamesItAtTheCallersLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"Vector3(1, 2, 3) + 5", "test.lua:2: Vector3 + number: expected Vector3"},
        {"5 - Vector3(1, 2, 3)", "test.lua:2: Vector3 - number: expected Vector3"},
        {"Vector3(1, 2, 3) + Vector2(1, 2)", "test.lua:2: Vector3 + Vector2: expected Vector3"},
        {"Vector3(1, 2, 3) * 'x'", "test.lua:2: Vector3 * string: expected Vector3 or number"},
        {"Vector3(1, 2, 3) / Vector3(1, 1, 1)", "test.lua:2: Vector3 / Vector3: expected number"},
        {"Vector2(1, 2) - {}", "test.lua:2: Vector2 - table: expected Vector2"},
        {"Vector4(1, 2, 3, 4) * Vector4(1, 1, 1, 1)", "test.lua:2: Vector4 * Vector4: expected number"},
        {"Color.red + 1", "test.lua:2: Color + number: expected Color"},
        {"Quaternion.identity * 2", "test.lua:2: Quaternion * number: expected Quaternion or Vector3"},
    };
    for (auto& [expression, message] : cases)
        EXPECT_EQ(ErrorOf(std::string("local v\nv = ") + expression), message) << expression;
    // The valid forms still work.
    EXPECT_TRUE(Eval<bool>("2 * Vector3(1, 2, 3) == Vector3(2, 4, 6) and Vector3(1, 1, 1) * Vector3(2, 3, 4) == "
                           "Vector3(2, 3, 4) and Vector4(1, 1, 1, 1) * 2 == Vector4(2, 2, 2, 2) and "
                           "(Color.red * Color.white).r == 1 and Vector2(4, 2) / 2 == Vector2(2, 1)"));
}

TEST_F(LuaTest, PreludeValueTypes) {
    EXPECT_EQ(Eval<std::string>("tostring(Quaternion.AngleAxis(90, Vector3.up) * Vector3.forward)"), "(1.00, 0.00, 0.00)");
    // 3 * 3 + 4 * 4 = 25, whose root is 5.
    EXPECT_TRUE(Eval<bool>("Vector3(3, 4, 0).magnitude == 5 and Vector2(1, 1) + Vector2.one == Vector2(2, 2)"));
    // The point with x = 2 lies on the far edge, which does not count as inside.
    EXPECT_TRUE(Eval<bool>("Rect(0, 0, 2, 2):Contains(Vector2(1, 1)) and not Rect(0, 0, 2, 2):Contains(Vector2(2, 1))"));
    // The factor applies to alpha too: 1 becomes 0.5.
    EXPECT_EQ(Eval<std::string>("tostring(Color.red * 0.5)"), "RGBA(0.500, 0.000, 0.000, 0.500)");
    glm::quat q = Eval<glm::quat>("Quaternion.identity");
    // A mixed-up component order in the conversion would put the 1 elsewhere.
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

}  // namespace
}  // namespace velde::lua::test
