#pragma once
// Shared by the control tests: elements placed on the fixture's overlay canvas and pointer
// gestures over whole frames.

#include "tests/engine/ui/ui_fixture.h"

#include <glm/glm.hpp>

namespace velde::test {

class ControlsTest : public UITest {
protected:
    ControlsTest() {
        canvas_ = MakeCanvas();
        system_ = MakeEventSystem();
    }

    // An element with an image (what rays hit), bottom left at (x, y) of the parent, w x h.
    template <typename C>
    C* Make(const std::string& name, Transform* parent, float x, float y, float w, float h) {
        ui::Image* image = MakeImage(name, parent, x, y, w, h, false);
        return image->sceneObject()->AddComponent<C>();
    }
    Transform* root() { return canvas_->transform(); }

    void Tap(glm::vec2 p) {
        Frame({T(0, p.x, p.y, TouchPhase::Began)});
        Frame({T(0, p.x, p.y, TouchPhase::Ended)});
    }
    // Pressed at from, moved in equal steps to to (one a frame), released there.
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 4) {
        Frame({T(0, from.x, from.y, TouchPhase::Began)});
        for (int i = 1; i <= steps; ++i) {
            const glm::vec2 p = from + (to - from) * (float(i) / float(steps));
            Frame({T(0, p.x, p.y, TouchPhase::Moved)});
        }
        Frame({T(0, to.x, to.y, TouchPhase::Ended)});
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame({});
    }

    ui::Canvas* canvas_;
    ui::EventSystem* system_;
};

}  // namespace velde::test
