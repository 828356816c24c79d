/*
 * Checks when scenes are built, swapped and announced. The fixture registers two small scenes and
 * a loaded listener that write to one journal, so a single list shows how teardown, building,
 * waking and the announcement follow each other. A load requested outside a frame happens during
 * the call, while one requested inside a frame waits until that frame ends. An asynchronous load
 * can also be held back until the test allows it. Most checks take the journal, which empties it
 * for the next step.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "tests/engine/core/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace velde {
namespace {

using ::testing::ElementsAre;

class SceneTest : public ::testing::Test {
protected:
    // The engine owns the clock, and the raw pointer is kept only to move time on. It is declared
    // before the engine, so it is already set when the engine is constructed from it.
    SceneTest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        // Registration order gives the build index: Boot is 0 and Game is 1, which the tests use
        // when they load by number and read "#0" and "#1".
        SceneManager::RegisterScene("Boot", [this](Scene&) {
            SceneObject::Create("BootObject")->AddComponent<test::Recorder>(journal_, "boot");
        });
        SceneManager::RegisterScene("Game", [this](Scene&) {
            // Objects of a scene being built wake only once it is complete.
            auto* a = SceneObject::Create("GameObject")->AddComponent<test::Recorder>(journal_, "game");
            // Looks at the component while its scene is still being built. The line "built" in the
            // expected lists proves that Awake and OnEnable had not yet run.
            journal_.Add(a->isActiveAndEnabled() ? "awake while building" : "built");
        });
        listener_ = SceneManager::AddSceneLoadedListener([this](Scene& s, LoadSceneMode mode) {
            journal_.Add("loaded " + s.name() + " #" + std::to_string(s.buildIndex()) +
                         (mode == LoadSceneMode::Single ? " single" : " additive"));
        });
    }
    void Frame() {
        // Time moves before the frame runs, so the frame sees these 0.02 seconds as its own.
        clock_->Advance(0.02);
        engine_.RunFrame();
    }

    // Declared first so it outlives the engine, whose shutdown still writes to it.
    test::Journal journal_;
    ManualClock* clock_;
    Engine engine_;
    int listener_;
};

TEST_F(SceneTest, LoadingReplacesObjectsAndKeepsTheKeptOnes) {
    ASSERT_TRUE(SceneManager::LoadScene("Boot"));
    // Objects are awake and enabled before listeners hear of the scene, so a listener can already
    // use them.
    EXPECT_THAT(journal_.Take(), ElementsAre("boot.Awake", "boot.OnEnable", "loaded Boot #0 single"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Boot");

    SceneObject* kept = SceneObject::Create("Kept");
    SceneObject* keptChild = SceneObject::Create("KeptChild", kept->transform());
    DontDestroyOnLoad(kept);
    LogCapture log;
    // Refused, since the child is no root. It is in the kept scene anyway, because it moved there
    // along with its parent.
    DontDestroyOnLoad(keptChild);
    EXPECT_EQ(log.Count("DontDestroyOnLoad only works for root objects"), 1u);
    EXPECT_EQ(kept->scene(), &SceneManager::keepAliveScene());
    EXPECT_EQ(keptChild->scene(), &SceneManager::keepAliveScene());
    // A Ref and not a raw pointer, so that it can be asked after the load whether the object is
    // gone.
    Ref<SceneObject> bootObject(SceneObject::Find("BootObject"));
    ASSERT_TRUE(bootObject);

    ASSERT_TRUE(SceneManager::LoadScene(1));
    // The old scene is taken down completely before the new one's builder runs, so objects of the
    // two do not meet.
    EXPECT_THAT(journal_.Take(), ElementsAre("boot.OnDisable", "boot.OnDestroy", "built", "game.Awake",
                                             "game.OnEnable", "loaded Game #1 single"));
    EXPECT_FALSE(bootObject);
    EXPECT_TRUE(kept->alive());
    EXPECT_EQ(SceneObject::Find("KeptChild"), keptChild);
    // The scene that holds the kept objects is left out of the count.
    EXPECT_EQ(SceneManager::sceneCount(), 1);

    // Additive: both stay; the active scene does not change.
    SceneManager::LoadScene("Boot", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
    EXPECT_NE(SceneObject::Find("BootObject"), nullptr);
    EXPECT_NE(SceneObject::Find("GameObject"), nullptr);

    EXPECT_FALSE(SceneManager::LoadScene("Missing"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Scene 'Missing' couldn't be loaded because it has not been registered"));
    // Only indices 0 and 1 are registered. The caller gets a null pointer and not an operation
    // that would never finish.
    EXPECT_EQ(SceneManager::LoadSceneAsync(7), nullptr);
}

TEST_F(SceneTest, LoadSceneDuringAFrameTakesEffectAtItsEnd) {
    SceneManager::LoadScene("Boot");
    journal_.Take();
    auto* r = SceneObject::Find("BootObject")->GetComponent<test::Recorder>();
    r->onUpdate = [](test::Recorder&) { SceneManager::LoadScene("Game"); };
    Frame();
    // The request comes in Update, yet Boot still gets its LateUpdate. Only then is it taken down
    // and Game built, so the recorder is not destroyed in the middle of its own hook.
    EXPECT_THAT(journal_.Take(), ElementsAre("boot.Start", "boot.FixedUpdate", "boot.Update", "boot.LateUpdate",
                                             "boot.OnDisable", "boot.OnDestroy", "built", "game.Awake",
                                             "game.OnEnable", "loaded Game #1 single"));
}

TEST_F(SceneTest, AsyncLoadHeldBackUntilActivationIsAllowed) {
    SceneManager::LoadScene("Boot");
    journal_.Take();
    auto op = SceneManager::LoadSceneAsync("Game");
    ASSERT_NE(op, nullptr);
    // Must be cleared before the first frame runs, or the load would not be held back.
    op->allowSceneActivation = false;
    bool completed = false;
    // Stores what isDone returns inside the callback, so a true value also shows that the
    // operation counts as done before its listeners are called.
    op->AddCompletedListener([&](AsyncOperation& o) { completed = o.isDone(); });
    std::vector<float> seen;
    // The operation and the list are parameters, not captures. Parameters live in the coroutine's
    // frame, while captures would live in this temporary lambda, which is gone before the task
    // first resumes.
    Task waiter = [](std::shared_ptr<AsyncOperation> op, std::vector<float>& seen) -> Task {
        co_await op;
        seen.push_back(op->progress());
    }(op, seen);
    StartTask(std::move(waiter));

    for (int i = 0; i < 3; ++i) Frame();
    // Progress stops at 0.9 while activation is held back. The last tenth stands for the switch
    // itself, so Boot remains active with its objects in place.
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Boot");
    EXPECT_NE(SceneObject::Find("BootObject"), nullptr);
    journal_.Take();

    op->allowSceneActivation = true;
    // The switch comes at the end of this frame, after the waiting task had its turn. That is why
    // one more frame is needed before the task records the progress 1.0.
    Frame();
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(completed);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
    EXPECT_EQ(SceneObject::Find("BootObject"), nullptr);
    EXPECT_THAT(journal_.Take(), ::testing::Contains("loaded Game #1 single"));
    Frame();
    EXPECT_THAT(seen, ElementsAre(1.0f)) << "the waiting task resumes on the next frame's task step";
}

TEST_F(SceneTest, AFailingLoadedListenerIsLoggedAndTheOthersStillHear) {
    // Added before the counting listener, so that the exception is thrown while another listener
    // is still waiting for its call.
    int failing = SceneManager::AddSceneLoadedListener(
        [](Scene&, LoadSceneMode) { throw std::runtime_error("listener broke"); });
    int later = 0;
    int counting = SceneManager::AddSceneLoadedListener([&later](Scene&, LoadSceneMode) { ++later; });
    LogCapture log;
    // The load succeeds even though a listener throws; the error only ends up in the log.
    ASSERT_TRUE(SceneManager::LoadScene("Boot"));
    EXPECT_EQ(log.Count("A scene-loaded listener of 'Boot' failed: listener broke"), 1u);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Boot");
    SceneManager::RemoveSceneLoadedListener(failing);
    // This listener holds a reference to a local of the test, so it must be removed before the
    // body returns; the engine lives longer.
    SceneManager::RemoveSceneLoadedListener(counting);
}

}  // namespace
}  // namespace velde
