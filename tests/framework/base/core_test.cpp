// Teardown of instantiated objects.
#include "framework/base/core.h"
#include "framework/base/disposable.h"

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <gtest/gtest.h>

namespace velde::test {
namespace {

// Counts its Dispose calls through a pointer to a counter in the test, so the count can be read
// after the component is gone. The pointer has to be set before Dispose runs.
struct Holder : Behaviour, Framework::IDisposable {
    int* disposed = nullptr;
    void Dispose() override { ++*disposed; }
};

TEST(CoreTest, DestroySceneObjectDisposesTheActiveTreeThenDestroys) {
    Engine engine(std::make_unique<ManualClock>());
    int rootDisposed = 0, childDisposed = 0, hiddenDisposed = 0;
    SceneObject* root = SceneObject::Create("Root");
    root->AddComponent<Holder>()->disposed = &rootDisposed;
    SceneObject* child = SceneObject::Create("Child", root->transform());
    child->AddComponent<Holder>()->disposed = &childDisposed;
    SceneObject* hidden = SceneObject::Create("Hidden", root->transform());
    hidden->AddComponent<Holder>()->disposed = &hiddenDisposed;
    hidden->SetActive(false);
    // Taken before the destroy so that the test can see the object go: the Ref turns false with
    // it, which the raw root pointer would not show.
    Ref<SceneObject> rootRef(root);

    // A null object is accepted and does nothing.
    Framework::Core::DestroySceneObject(nullptr);
    Framework::Core::DestroySceneObject(root);
    EXPECT_EQ(rootDisposed, 1);
    EXPECT_EQ(childDisposed, 1);
    EXPECT_EQ(hiddenDisposed, 0) << "inactive descendants are not disposed";
    // The Dispose calls have been made by the time DestroySceneObject returns, but the Ref is
    // checked only after a frame has run.
    engine.RunFrame();
    EXPECT_FALSE(rootRef);

    // An inactive object (an idle pooled copy) still disposes its own components; its
    // descendants are inactive with it and are not.
    int idleDisposed = 0, idleChildDisposed = 0;
    SceneObject* idle = SceneObject::Create("Idle");
    idle->AddComponent<Holder>()->disposed = &idleDisposed;
    SceneObject::Create("IdleChild", idle->transform())->AddComponent<Holder>()->disposed = &idleChildDisposed;
    idle->SetActive(false);
    Framework::Core::DestroySceneObject(idle);
    EXPECT_EQ(idleDisposed, 1);
    EXPECT_EQ(idleChildDisposed, 0);
    engine.Shutdown();
}

}  // namespace
}  // namespace velde::test
