#pragma once
// The content engine fixture with content written by PackagedContent, and a helper to build
// the App (which creates the resource manager).

#include "framework/app/app.h"
#include "framework/resource/resource_manager.h"
#include "tests/framework/content_engine_fixture.h"
#include "tests/framework/resource/packaged_content.h"

#include "engine/core/scene_object.h"

#include <functional>

namespace velde::test {

class ResourceTest : public ContentEngineTest {
protected:
    ResourceTest() : content_(packaged_.path()) {}

    // Writes the content and builds the App; returns its resource manager.
    Framework::ResourceManager* Boot() {
        content_.Write();
        SceneObject* go = SceneObject::Create("App");
        app_ = go->AddComponent<Framework::App>();
        return app_->resourceManager();
    }

    // Runs frames until done, the clock standing still.
    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(done, 0); }

    PackagedContent content_;
    Framework::App* app_ = nullptr;
};

}  // namespace velde::test
