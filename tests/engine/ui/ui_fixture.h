#pragma once
// Shared by the UI tests: an engine on a manual clock, the UI types registered, a small screen
// (400x300), an event system, and images placed on canvases (MakeCanvas and MakeElement of
// ui_elements.h).

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/device/device.h"
#include "engine/render/register.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "tests/engine/ui/ui_elements.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velde::test {

// Writes "name:event" for every pointer event it takes.
class EventLog : public Behaviour,
                 public ui::IPointerEnterHandler,
                 public ui::IPointerExitHandler,
                 public ui::IPointerDownHandler,
                 public ui::IPointerUpHandler,
                 public ui::IPointerClickHandler,
                 public ui::IBeginDragHandler,
                 public ui::IDragHandler,
                 public ui::IEndDragHandler {
public:
    std::vector<std::string>* log = nullptr;
    bool withFinger = false;
    void OnPointerEnter(ui::PointerEventData& e) override { Add("enter", e); }
    void OnPointerExit(ui::PointerEventData& e) override { Add("exit", e); }
    void OnPointerDown(ui::PointerEventData& e) override { Add("down", e); }
    void OnPointerUp(ui::PointerEventData& e) override { Add("up", e); }
    void OnPointerClick(ui::PointerEventData& e) override { Add("click", e); }
    void OnBeginDrag(ui::PointerEventData& e) override { Add("beginDrag", e); }
    void OnDrag(ui::PointerEventData& e) override { Add(fmt::format("drag({0},{1})", e.delta.x, e.delta.y), e); }
    void OnEndDrag(ui::PointerEventData& e) override { Add("endDrag", e); }

private:
    void Add(const std::string& what, const ui::PointerEventData& e) {
        if (!log) return;
        log->push_back(withFinger ? fmt::format("{0}{1}:{2}", sceneObject()->name(), e.pointerId, what)
                                  : sceneObject()->name() + ":" + what);
    }
};

class UITest : public ::testing::Test {
protected:
    UITest() : clock_(new ManualClock), engine_(std::unique_ptr<Clock>(clock_)) {
        RegisterRenderTypes();
        ui::RegisterUITypes();
        Device::Reset();
        Device::SetScreenSize(400, 300);
        RenderScreen::SetSize(400, 300);
    }
    ~UITest() override {
        Device::Reset();
        RenderScreen::SetSize(1080, 1920);
    }

    ui::EventSystem* MakeEventSystem() { return SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>(); }

    // The names of what the event system's raycast hits at p, topmost first.
    static std::vector<std::string> HitNames(ui::EventSystem& system, glm::vec2 p) {
        ui::PointerEventData e;
        e.position = p;
        std::vector<ui::RaycastResult> hits;
        system.RaycastAll(e, hits);
        std::vector<std::string> names;
        for (const auto& h : hits) names.push_back(h.gameObject->name());
        return names;
    }

    // An image whose bottom left corner is at (x, y) of its parent's rectangle, w x h.
    ui::Image* MakeImage(const std::string& name, Transform* parent, float x, float y, float w, float h,
                         bool logged = true) {
        SceneObject* o = MakeElement(name, parent, x, y, w, h)->sceneObject();
        auto* image = o->AddComponent<ui::Image>();
        if (logged) o->AddComponent<EventLog>()->log = &log_;
        return image;
    }

    void Frame(std::vector<Touch> touches) {
        Device::SetTouches(std::move(touches));
        clock_->Advance(1.0 / 60.0);
        engine_.RunFrame();
    }
    static Touch T(int finger, float x, float y, TouchPhase phase) {
        Touch t;
        t.fingerId = finger;
        t.position = {x, y};
        t.phase = phase;
        return t;
    }

    // Before the engine: handlers still log while the engine shuts down.
    std::vector<std::string> log_;
    ManualClock* clock_;
    Engine engine_;
};

}  // namespace velde::test
