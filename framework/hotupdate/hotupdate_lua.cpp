// The update for the scripts: a run is started and watched through HotUpdateRunner, the owner
// behaviour; the manager itself stays native.
//
//   Runner = HotUpdateRunner.Run()      -- held, so its script events reach the scripts
//   function HotUpdateRunner:OnHotUpdateCompleted(succ, status)
//       if status == HotUpdateRunner.Status.SUCCEED then Util.AppReInitGame(false) end
//   end
#include "framework/hotupdate/hotupdate_lua.h"
#include "framework/hotupdate/hot_update_runner.h"
#include "lua/binding.h"

namespace Framework::HotUpdate {

void RegisterHotUpdateBindings(velde::lua::State& state) {
    using R = HotUpdateRunner;
    velde::lua::Class<R>(state, "HotUpdateRunner")
        .Base<velde::Behaviour>()
        .Static("Run", &R::Run)
        .Method("StartUpdate", &R::StartUpdate)
        .Property("isRunning", &R::isRunning)
        .Property("stage", [](const R& r) { return static_cast<int32_t>(r.stage()); })
        .Property("status", &R::status)
        .Property("succeeded", &R::succeeded)
        .Property("progress", &R::progress)
        .Enum<HotUpdateStage>("Stage")
        .Enum<HotUpdateStatus>("Status")
        // Script events, for the stubs.
        .ScriptEvent("OnHotUpdateStart", {}, "a run started")
        .ScriptEvent("OnHotUpdateProgress",
                     {{"progress", "number"}, {"taskComplete", "integer"}, {"taskCount", "integer"},
                      {"stage", "HotUpdateRunner.Stage"}},
                     "a run progressed")
        .ScriptEvent("OnHotUpdateCompleted", {{"succ", "boolean"}, {"status", "HotUpdateRunner.Status"}},
                     "a run ended");
}

}  // namespace Framework::HotUpdate
