// The drawing order is kept between raycasts and draws: asked again with nothing changed, it is
// the same list (no walk over the hierarchy). Every change that moves something in that order
// is seen by the very next raycast, including one a handler makes in the middle of the event
// system's pass over the frame's pointers.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/core/destroy.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas_draw.h"

#include <gmock/gmock.h>

#include <functional>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DrawOrderCacheTest : public UITest {
protected:
    DrawOrderCacheTest() {
        canvas_ = MakeCanvas("Canvas");
        system_ = MakeEventSystem();
        // Both cover (50, 50); B is drawn over A.
        a_ = MakeImage("A", canvas_->transform(), 0, 0, 100, 100, false);
        b_ = MakeImage("B", canvas_->transform(), 20, 20, 100, 100, false);
    }
    std::vector<std::string> Hits(glm::vec2 p = {50, 50}) {
        return HitNames(*system_, p);
    }

    ui::Canvas* canvas_;
    ui::EventSystem* system_;
    ui::Image* a_;
    ui::Image* b_;
};

TEST_F(DrawOrderCacheTest, AnUnchangedHierarchyKeepsItsOrderAcrossRaycastsAndFrames) {
    EXPECT_THAT(Hits(), ElementsAre("B", "A"));
    const auto first = ui::DrawOrder::Current();
    EXPECT_THAT(Hits(), ElementsAre("B", "A"));
    EXPECT_EQ(ui::DrawOrder::Current().get(), first.get());
    // Frames (layout, rebuild, the event system's casts) and moving or resizing an element
    // leave the order as it is; the raycasts read the new rectangle.
    Frame({T(0, 50, 50, TouchPhase::Began)});
    Frame({T(0, 50, 50, TouchPhase::Ended)});
    a_->rectTransform()->SetAnchoredPosition({200, 0});
    b_->rectTransform()->SetSizeDelta({10, 10});
    EXPECT_THAT(Hits(), IsEmpty());
    EXPECT_THAT(Hits({210, 10}), ElementsAre("A"));
    EXPECT_EQ(ui::DrawOrder::Current().get(), first.get());
    // A list held by a caller stays whole when a change replaces it.
    b_->sceneObject()->SetActive(false);
    EXPECT_NE(ui::DrawOrder::Current().get(), first.get());
    EXPECT_EQ(first->size(), 2u);
}

// Each change, made between two raycasts with no frame between them, and what the next one hits
// at (50, 50) (B over A before it).
TEST_F(DrawOrderCacheTest, EveryChangeOfTheOrderIsSeenByTheNextRaycast) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> hits;
    };
    // A canvas over the whole screen, with its own rectangle where its root's is.
    auto stretched = [this](const char* name) {
        SceneObject* o = SceneObject::Create(name, canvas_->transform());
        auto* rt = ui::EnsureRectTransform(*o);
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        return o;
    };
    // Two camera canvases under the overlay, each all over the screen, the deeper camera on top.
    auto cameraCanvases = [this] {
        std::vector<Camera*> cams;
        for (const char* name : {"Deep", "Shallow"}) {
            auto* cam = SceneObject::Create(std::string(name) + "Camera")->AddComponent<Camera>();
            cam->depth = cams.empty() ? 2.0f : 1.0f;
            ui::Canvas* c = MakeCanvas(name);
            c->renderMode = ui::RenderMode::ScreenSpaceCamera;
            c->worldCamera = cam;
            c->planeDistance = 10;
            MakeImage(std::string("On") + name, c->transform(), 0, 0, 400, 300, false);
            cams.push_back(cam);
        }
        EXPECT_THAT(Hits(), ElementsAre("B", "A", "OnDeep", "OnShallow"));
        return cams;
    };
    const std::vector<Case> cases = {
        {"top deactivated", [this] { b_->sceneObject()->SetActive(false); }, {"A"}},
        {"top's graphic disabled", [this] { b_->SetEnabled(false); }, {"A"}},
        {"top destroyed", [this] { DestroyImmediate(b_->sceneObject()); }, {"A"}},
        {"top's graphic destroyed", [this] { DestroyImmediate(b_); }, {"A"}},
        {"top sent to the back", [this] { b_->transform()->SetAsFirstSibling(); }, {"A", "B"}},
        {"bottom brought to the front", [this] { a_->transform()->SetAsLastSibling(); }, {"A", "B"}},
        {"bottom moved under the top", [this] { a_->transform()->SetParent(b_->transform(), true); }, {"A", "B"}},
        {"raycaster disabled", [this] { canvas_->GetComponent<ui::GraphicRaycaster>()->SetEnabled(false); }, {}},
        {"canvas disabled", [this] { canvas_->SetEnabled(false); }, {}},
        {"new element on top", [this] { MakeImage("C", canvas_->transform(), 40, 40, 20, 20, false); }, {"C", "B", "A"}},
        {"graphic added to an empty element",
         [&] {
             SceneObject* o = stretched("C");
             EXPECT_THAT(Hits(), ElementsAre("B", "A"));  // the element alone draws nothing
             o->AddComponent<ui::Image>();
         },
         {"C", "B", "A"}},
        {"inactive element activated",
         [this] {
             ui::Image* c = MakeImage("C", canvas_->transform(), 40, 40, 20, 20, false);
             c->sceneObject()->SetActive(false);
             EXPECT_THAT(Hits(), ElementsAre("B", "A"));
             c->sceneObject()->SetActive(true);
         },
         {"C", "B", "A"}},
        {"bottom moved to a canvas sorted over",
         [this] {
             ui::Canvas* over = MakeCanvas("Over", 5);
             EXPECT_THAT(Hits(), ElementsAre("B", "A"));
             a_->transform()->SetParent(over->transform(), false);
         },
         {"A", "B"}},
        {"canvases' sorting orders swapped",
         [this] {
             ui::Canvas* over = MakeCanvas("Over", 5);
             a_->transform()->SetParent(over->transform(), false);
             EXPECT_THAT(Hits(), ElementsAre("A", "B"));
             over->sortingOrder = -1;
         },
         {"B", "A"}},
        {"nested canvas overrides sorting",
         [&] {
             SceneObject* nested = stretched("Nested");
             auto* c = nested->AddComponent<ui::Canvas>();
             c->sortingOrder = -1;
             b_->transform()->SetParent(nested->transform(), false);
             EXPECT_THAT(Hits(), ElementsAre("B", "A"));  // drawn with its root, after A
             c->overrideSorting = true;
         },
         {"A", "B"}},
        {"camera depths swapped", [&] { cameraCanvases()[0]->depth = 0; }, {"B", "A", "OnShallow", "OnDeep"}},
        {"a canvas's camera taken away",
         [&] {
             cameraCanvases();
             SceneObject::Find("Shallow")->GetComponent<ui::Canvas>()->worldCamera = nullptr;  // drawn as an overlay
         },
         {"OnShallow", "B", "A", "OnDeep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on its own canvas, in a fresh fixture's state.
        DestroyImmediate(canvas_->sceneObject());
        for (const char* name : {"Over", "Deep", "Shallow", "DeepCamera", "ShallowCamera"})
            if (SceneObject* o = SceneObject::Find(name)) DestroyImmediate(o);
        canvas_ = MakeCanvas("Canvas");
        a_ = MakeImage("A", canvas_->transform(), 0, 0, 100, 100, false);
        b_ = MakeImage("B", canvas_->transform(), 20, 20, 100, 100, false);
        ASSERT_THAT(Hits(), ElementsAre("B", "A"));
        c.change();
        EXPECT_EQ(Hits(), c.hits);
    }
}

// Two fingers in one frame: the first one's click (its touch ends) changes the screen, and the
// second one, pressed in the same frame and cast after the handler ran, meets the new screen.
class Changer : public Behaviour, public ui::IPointerClickHandler {
public:
    std::function<void()> onClick;
    void OnPointerClick(ui::PointerEventData&) override { onClick(); }
};

TEST_F(DrawOrderCacheTest, AChangeMadeInAClickHandlerReachesTheNextPointerOfTheSameFrame) {
    ui::Image* button = MakeImage("Button", canvas_->transform(), 300, 200, 50, 50, false);
    Changer* changer = button->sceneObject()->AddComponent<Changer>();
    ui::Image* popup = MakeImage("Popup", canvas_->transform(), 0, 0, 400, 300);
    popup->sceneObject()->SetActive(false);
    ui::Image* c = MakeImage("C", canvas_->transform(), 150, 0, 50, 50);
    for (const char* name : {"A", "B"}) SceneObject::Find(name)->AddComponent<EventLog>()->log = &log_;

    struct Case {
        const char* what;
        std::function<void()> onClick;
        std::vector<std::string> log;  // what the second finger's press at (50, 50) gives
    };
    const std::vector<Case> cases = {
        {"a popup over everything activated", [&] { popup->sceneObject()->SetActive(true); }, {"Popup:enter", "Popup:down"}},
        {"the top element hidden", [&] { b_->sceneObject()->SetActive(false); }, {"A:enter", "A:down"}},
        {"the bottom element brought to the front", [&] { a_->transform()->SetAsLastSibling(); }, {"A:enter", "A:down"}},
        {"an element moved under the finger",
         [&] {
             c->rectTransform()->SetAnchoredPosition({40, 40});
             c->transform()->SetAsLastSibling();
         },
         {"C:enter", "C:down"}},
    };
    int finger = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Back to A, B, the button, the hidden popup and C aside, in that order.
        popup->sceneObject()->SetActive(false);
        b_->sceneObject()->SetActive(true);
        a_->transform()->SetAsFirstSibling();
        c->rectTransform()->SetAnchoredPosition({150, 0});
        changer->onClick = k.onClick;
        const int first = finger++, second = finger++;
        Frame({T(first, 320, 220, TouchPhase::Began)});
        log_.clear();
        Frame({T(first, 320, 220, TouchPhase::Ended), T(second, 50, 50, TouchPhase::Began)});
        EXPECT_EQ(log_, k.log);
        Frame({T(second, 50, 50, TouchPhase::Canceled)});
        Frame({});
    }
}

}  // namespace
}  // namespace velde::test
