#include "lua/binding.h"
#include "lua/stubs.h"
#include "tests/lua/lua_fixture.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>

namespace velde::lua::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST_F(LuaTest, StubsCarryClassesBasesAndSignatures) {
    velde::test::TempDir dir;
    ASSERT_TRUE(WriteStubs(state, dir.path() / "stubs"));
    std::string dragon = velde::test::ReadFile(dir.path() / "stubs" / "Dragon.lua");
    EXPECT_THAT(dragon, HasSubstr("---@class Dragon : Creature\n"));
    EXPECT_THAT(dragon, HasSubstr("---@field fire integer (read-only)\n"));
    EXPECT_THAT(dragon, HasSubstr("---@param times integer\n---@return integer\nfunction Dragon:Breathe(times) end\n"));
    std::string creature = velde::test::ReadFile(dir.path() / "stubs" / "Creature.lua");
    EXPECT_THAT(creature, HasSubstr("---@field health integer\n"));
    EXPECT_THAT(creature, HasSubstr("---@field kMaxHealth integer (constant)\n"));
    EXPECT_THAT(creature, HasSubstr("---@param why string\nfunction Creature:Fail(why) end\n"));
    EXPECT_THAT(creature, HasSubstr("---@enum Creature.Mood\n"));
    std::string handle = velde::test::ReadFile(dir.path() / "stubs" / "Game.Handle.lua");
    EXPECT_THAT(handle, HasSubstr("Game = Game or {}\n---@class Game.Handle\n"));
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
    EXPECT_EQ(Eval<int>("c:Hit(2, 3)"), 4);
}

TEST_F(LuaTest, PreludeValueTypes) {
    EXPECT_EQ(Eval<std::string>("tostring(Quaternion.AngleAxis(90, Vector3.up) * Vector3.forward)"), "(1.00, 0.00, 0.00)");
    EXPECT_TRUE(Eval<bool>("Vector3(3, 4, 0).magnitude == 5 and Vector2(1, 1) + Vector2.one == Vector2(2, 2)"));
    EXPECT_TRUE(Eval<bool>("Rect(0, 0, 2, 2):Contains(Vector2(1, 1)) and not Rect(0, 0, 2, 2):Contains(Vector2(2, 1))"));
    EXPECT_EQ(Eval<std::string>("tostring(Color.red * 0.5)"), "RGBA(0.500, 0.000, 0.000, 0.500)");
    glm::quat q = Eval<glm::quat>("Quaternion.identity");
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

}  // namespace
}  // namespace velde::lua::test
