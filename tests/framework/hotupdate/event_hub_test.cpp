/*
 * Exercises the static event hub, which passes a record to the handlers registered for that
 * record's type. Handlers come from MakeEventHandler and are shared between the test and the hub.
 * Because the hub outlives each test, the fixture empties it afterwards.
 */
#include "framework/hotupdate/hot_update_event_hub.h"

#include <gtest/gtest.h>

#include "framework/hotupdate/hot_update_events.h"

namespace Framework::HotUpdate {
namespace {

struct EventHubTest : ::testing::Test {
    // Without this, handlers holding references to a finished test's locals would stay registered
    // for the next one.
    void TearDown() override { HotUpdateEventHub::ClearAllEvents(); }
};

TEST_F(EventHubTest, HandlersAreKeyedByRecordTypeAndCalledOnce) {
    int progress = 0, completed = 0;
    auto onProgress = MakeEventHandler<HotUpdateProgressEvent>([&](const auto& e) { progress += e.taskComplete; });
    auto onCompleted = MakeEventHandler<HotUpdateCompletedEvent>([&](const auto&) { ++completed; });
    HotUpdateEventHub::Register(onProgress);
    HotUpdateEventHub::Register(onCompleted);
    HotUpdateEventHub::Trigger(HotUpdateProgressEvent(3, 4, HotUpdateStage::DOWNLOAD));
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(completed, 0);
    // Registering the same handler twice is an error, not a silent second call per event.
    EXPECT_THROW(HotUpdateEventHub::Register(onProgress), std::invalid_argument);

    HotUpdateEventHub::Unregister(onProgress);
    HotUpdateEventHub::Trigger(HotUpdateProgressEvent(3, 4, HotUpdateStage::DOWNLOAD));
    EXPECT_EQ(progress, 3);
    // The registry keeps the handler until the hub is cleared.
    EXPECT_EQ(HotUpdateEventHub::RegistrySize(), 2u);
    HotUpdateEventHub::ClearAllEvents();
    EXPECT_EQ(HotUpdateEventHub::RegistrySize(), 0u);
    // Clearing also dropped onCompleted, so this event reaches nobody.
    HotUpdateEventHub::Trigger(HotUpdateCompletedEvent(true, HotUpdateStatus::SUCCEED));
    EXPECT_EQ(completed, 0);
    HotUpdateEventHub::Register(onProgress);  // allowed again after clearing
}

// The first handler empties the hub in the middle of the trigger, yet the second still runs, so
// calls is 2. A trigger in progress finishes with the handlers it began with, and the clearing
// counts from then on.
TEST_F(EventHubTest, AHandlerMayClearTheHubWhileATriggerRuns) {
    int calls = 0;
    auto first = MakeEventHandler<HotUpdateCompletedEvent>([&](const auto&) {
        ++calls;
        HotUpdateEventHub::ClearAllEvents();
    });
    auto second = MakeEventHandler<HotUpdateCompletedEvent>([&](const auto&) { ++calls; });
    HotUpdateEventHub::Register(first);
    HotUpdateEventHub::Register(second);
    first.reset();  // the hub keeps registered handlers alive
    HotUpdateEventHub::Trigger(HotUpdateCompletedEvent(false, HotUpdateStatus::FAILURE));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(HotUpdateEventHub::HandlerCount<HotUpdateCompletedEvent>(), 0u);
}

// 1 / 3 in integers would be 0. The three-argument constructor leaves code and index at 0.
TEST_F(EventHubTest, ProgressRecordDividesAsFloats) {
    HotUpdateProgressEvent e(1, 3, HotUpdateStage::DOWNLOAD);
    EXPECT_FLOAT_EQ(e.progress, 1.0f / 3.0f);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.index, 0);
}

}  // namespace
}  // namespace Framework::HotUpdate
