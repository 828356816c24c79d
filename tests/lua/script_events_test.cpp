// The script-event path: lookups up the bases, proxies made on demand, the guarded call, and a
// lookup cache that every write to a class table clears.
#include "tests/lua/lua_fixture.h"

#include "lua/script_events.h"

namespace velde::lua::test {
namespace {

class ScriptEventsTest : public LuaTest {
protected:
    std::string Heard() { return Eval<std::string>("table.concat(heard, ',')"); }
    LogCapture log_;
};

TEST_F(ScriptEventsTest, FunctionsComeFromTheClassOrItsBasesAndSeeTheObjectFirst) {
    Dragon smaug("smaug");
    Run(R"(heard = {}
function Creature:OnRoar(a, b) heard[#heard + 1] = 'creature ' .. self:GetName() .. ' ' .. a .. b end)");
    // Never handed to Lua before: its proxy is made for the call.
    EXPECT_TRUE(RaiseEvent(state, &smaug, "OnRoar", "x", 1));
    Run("function Dragon:OnRoar(a) heard[#heard + 1] = 'dragon ' .. a end");
    EXPECT_TRUE(RaiseEvent(state, &smaug, "OnRoar", "y"));
    EXPECT_FALSE(RaiseEvent(state, &smaug, "OnMissing"));
    EXPECT_FALSE(RaiseEvent(state, static_cast<Creature*>(nullptr), "OnRoar"));
    EXPECT_EQ(Heard(), "creature smaug x1,dragon y");
    // The proxy made for the event is the one scripts see afterwards.
    SetGlobal("smaug", static_cast<Creature*>(&smaug));
    Run("function Dragon:OnRoar() same = (self == smaug) end");
    RaiseEvent(state, &smaug, "OnRoar");
    EXPECT_TRUE(Eval<bool>("same"));
}

TEST_F(ScriptEventsTest, EveryWriteToAClassTableIsSeenByTheCache) {
    Creature bob("bob");
    Run("heard = {}");
    EXPECT_FALSE(RaiseEvent(state, &bob, "OnPoke"));  // remembered as missing
    Run("function Creature:OnPoke() heard[#heard + 1] = 'one' end");
    EXPECT_TRUE(RaiseEvent(state, &bob, "OnPoke"));
    EXPECT_TRUE(RaiseEvent(state, &bob, "OnPoke"));  // from the cache
    size_t misses = state.scriptEvents().misses();
    Run("Creature.OnPoke = function() heard[#heard + 1] = 'two' end");  // replaced in place
    EXPECT_TRUE(RaiseEvent(state, &bob, "OnPoke"));
    Run("Creature.OnPoke = nil");
    EXPECT_FALSE(RaiseEvent(state, &bob, "OnPoke"));
    EXPECT_EQ(Heard(), "one,one,two");
    EXPECT_EQ(state.scriptEvents().misses(), misses + 2);

    // A name the binding declared sits in the table itself: replacing it is still seen.
    Run("function Creature:Describe() heard[#heard + 1] = 'scripted' end");
    EXPECT_TRUE(RaiseEvent(state, &bob, "Describe"));
    Run("function Creature:Describe() heard[#heard + 1] = 'again' end");
    EXPECT_TRUE(RaiseEvent(state, &bob, "Describe"));
    EXPECT_EQ(Heard(), "one,one,two,scripted,again");
}

TEST_F(ScriptEventsTest, AFailingFunctionIsLoggedWithItsNameAndTheStackIsKept) {
    Creature bob("bob");
    Run("function Creature:OnPoke(n) error('poke failed ' .. n) end");
    int top = lua_gettop(state.L());
    EXPECT_FALSE(RaiseEvent(state, &bob, "OnPoke", 7));
    EXPECT_EQ(lua_gettop(state.L()), top);
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].message.rfind("Script error on OnPoke, ", 0), 0u) << log_.entries()[0].message;
    EXPECT_NE(log_.entries()[0].message.find("poke failed 7"), std::string::npos);
    EXPECT_NE(log_.entries()[0].message.find("stack traceback:"), std::string::npos);

    Run("calls = 0 function OnTick(n) calls = calls + n end");
    EXPECT_TRUE(RaiseGlobalEvent(state, "OnTick", 2));
    EXPECT_FALSE(RaiseGlobalEvent(state, "OnNothing"));
    EXPECT_EQ(Eval<int>("calls"), 2);
}

}  // namespace
}  // namespace velde::lua::test
