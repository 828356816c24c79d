/*
 * Plays the engine's frame loop by hand: scripts add handlers to the beats, the test calls Looper,
 * and globals written by the handlers show what ran and in which order. It covers the arguments
 * passed, detaching, failing handlers, changes made during a fire, and garbage collection between
 * frames.
 */
#include "lua/looper.h"
#include "tests/lua/lua_fixture.h"

#include <gmock/gmock.h>

namespace velde::lua::test {
namespace {

using ::testing::HasSubstr;

TEST_F(LuaTest, BeatsFireWithFrameTimesAndSelf) {
    Run(R"(
        log = {}
        local obj = { name = "obj" }
        function obj:OnUpdate(dt, udt) log[#log + 1] = self.name .. ":" .. dt .. "/" .. udt end
        local function late() log[#log + 1] = "late" end
        local function fixed(step) log[#log + 1] = "fixed " .. step end
        UpdateBeat:Add(obj.OnUpdate, obj)
        LateUpdateBeat:Add(late)
        FixedUpdateBeat:Add(fixed)
        function stop() UpdateBeat:Remove(obj.OnUpdate, obj) LateUpdateBeat:Remove(late) end
    )");
    Looper looper(state);
    looper.FixedUpdate(0.02f);
    looper.Update(0.5f, 1.0f);
    looper.LateUpdate();
    Run("stop()");
    looper.Update(0.5f, 1.0f);
    looper.LateUpdate();
    // The fixed handler is still registered, so only Detach can keep the next FixedUpdate out of
    // the log.
    looper.Detach();
    looper.FixedUpdate(0.02f);
    // 0.02f widened to a Lua number is not exactly 0.02, hence the long fraction; 0.5 and 1 are
    // exact.
    EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "fixed 0.019999999552965,obj:0.5/1,late");
}

TEST_F(LuaTest, HandlerErrorsAreLoggedAndTheOthersStillRun) {
    Run(R"(
        count = 0
        UpdateBeat:Add(function() count = count + 1 end)
        UpdateBeat:Add(function() local t = nil; return t.field end)
        UpdateBeat:Add(function() count = count + 10 end)
    )");
    Looper looper(state);
    LogCapture capture;
    looper.Update(0.1f, 0.1f);
    looper.Update(0.1f, 0.1f);
    // Each frame adds 1 + 10, so two frames give 22 only if the failure stops neither neighbour.
    EXPECT_EQ(Eval<int>("count"), 22);
    ASSERT_EQ(capture.Count("attempt to index"), 2u);
    EXPECT_THAT(capture.entries()[0].message, HasSubstr("UpdateBeat: test.lua:4:"));
    // The failing handler's own frame is the first of the traceback.
    EXPECT_THAT(capture.entries()[0].message, HasSubstr("stack traceback:\n\ttest.lua:4: in function"));
}

TEST_F(LuaTest, RemovingAndAddingWhileFiring) {
    Run(R"(
        order = {}
        local a, b, c
        a = function() order[#order + 1] = "a"; UpdateBeat:Remove(b); UpdateBeat:Add(c) end
        b = function() order[#order + 1] = "b" end
        c = function() order[#order + 1] = "c" end
        UpdateBeat:Add(a)
        UpdateBeat:Add(b)
    )");
    Looper looper(state);
    looper.Update(0, 0);  // b removed before its turn; c joins from the next fire
    Run("table.insert(order, '|')");
    // a adds c once more here, yet c runs once in this fire.
    looper.Update(0, 0);
    EXPECT_EQ(Eval<std::string>("table.concat(order)"), "a|ac");
}

TEST_F(LuaTest, GcStepBetweenFramesFreesDroppedProxies) {
    std::weak_ptr<Handle> weak;
    {
        auto handle = std::make_shared<Handle>("dropped");
        weak = handle;
        SetGlobal("h", handle);
    }
    Run("h = nil; garbage = {} for i = 1, 2000 do garbage[i] = { i } end garbage = nil");
    Looper looper(state);
    // Nothing forces a collection: the steps made by the frame calls must finish the cycle, and
    // the frame limit turns a stall into a failure instead of a hang.
    for (int frame = 0; frame < 10000 && !weak.expired(); ++frame) {
        looper.Update(0.016f, 0.016f);
        looper.LateUpdate();
    }
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace velde::lua::test
