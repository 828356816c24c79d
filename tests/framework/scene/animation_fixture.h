#pragma once
// A content project with animation clips, controllers and Lua sources, packed by the content
// tool; the App booted over it with its scripts, on a manual clock.

#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/animation/animator.h"
#include "framework/scene/animator_manager.h"

#include <string>

namespace velde::test {

inline std::string AssetRef(const std::string& path) { return R"({"$asset": ")" + path + R"("})"; }

// A 1 s clip holding position.x at x, with events.
inline std::string HoldClip(float x, const std::string& events = "[]", bool loop = true) {
    return R"({"length": 1, "loop": )" + std::string(loop ? "true" : "false") +
           R"(, "curves": [{"property": "position.x", "curve": {"keys": [[0, )" + std::to_string(x) + R"(]]}}], "events": )" +
           events + "}";
}

class SceneAnimationTest : public LuaAgentTest {
protected:
    // Steps frames of dt seconds until `seconds` have passed.
    void Step(double seconds, double dt = 0.05) {
        for (int i = 0, n = static_cast<int>(std::llround(seconds / dt)); i < n; ++i) {
            clock_->Advance(dt);
            engine_.RunFrame();
        }
    }

    // Boots, then runs one frame: the fixture's clock starts a second ahead, and that first
    // (capped) step must not fall on the animators of a test.
    bool BootAndSettle() {
        if (!Boot()) return false;
        engine_.RunFrame();
        return true;
    }

    Framework::AnimatorManager* manager() const { return app_->animatorManager(); }
};

}  // namespace velde::test
