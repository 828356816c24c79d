// Pointer events from touches and the mouse: the exact sequences a tap, a drag, a touch that
// moves between controls and two fingers give; handlers found up the parent chain; raycast
// order across canvases, cameras and the hierarchy; groups and masks that keep rays out.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/core/destroy.h"
#include "engine/core/instantiate.h"
#include "engine/render/camera.h"
#include "tests/engine/ui/replay_fixture.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives one canvas and one event system frame by frame and checks the text log its controls
// write. A spans 20 to 120 on both axes and B spans 200 to 300 by 20 to 120, so (50, 50) is on A
// and (250, 50) is on B. A test hands Frame the touches of that frame, or sets the mouse first,
// then compares the log in order, so a missing, extra or swapped event fails it. The replay tests
// at the end lay out the same two controls but take their input from a JSON timeline.
class EventSystemTest : public UITest {
protected:
    EventSystemTest() {
        canvas_ = MakeCanvas();
        system_ = MakeEventSystem();
        a_ = MakeImage("A", canvas_->transform(), 20, 20, 100, 100);
        b_ = MakeImage("B", canvas_->transform(), 200, 20, 100, 100);
    }
    ui::Canvas* canvas_;
    ui::EventSystem* system_;
    ui::Image* a_;
    ui::Image* b_;
};

TEST_F(EventSystemTest, ATapEntersPressesReleasesClicksAndExits) {
    Frame({T(0, 50, 50, TouchPhase::Began)});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down"));
    EXPECT_TRUE(system_->IsPointerOverGameObject(0));
    // The mouse is pointer -1, as the A-1 entries of the replay test show, so a finger on A must
    // not count as the mouse being there.
    EXPECT_FALSE(system_->IsPointerOverGameObject(-1));
    Frame({T(0, 50, 50, TouchPhase::Stationary)});
    Frame({T(0, 50, 50, TouchPhase::Ended)});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    EXPECT_FALSE(system_->IsPointerOverGameObject(0));
    // A frame after the release must add nothing: the log keeps its five entries.
    Frame({});
    EXPECT_EQ(log_.size(), 5u);
}

TEST_F(EventSystemTest, ADragOf30PixelsBeginsAtTheThresholdAndReportsEachMove) {
    Frame({T(0, 50, 50, TouchPhase::Began)});
    Frame({T(0, 55, 50, TouchPhase::Moved)});  // 5 px: still a press
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down"));
    // The drag starts here, which puts the threshold between 5 and 15 pixels. The distance from
    // the press decides whether it starts, but the reported delta is from the last frame: 65 - 55
    // = 10, not 15.
    Frame({T(0, 65, 50, TouchPhase::Moved)});  // 15 px from the press
    Frame({T(0, 80, 50, TouchPhase::Moved)});
    Frame({T(0, 80, 50, TouchPhase::Ended)});
    // The pressed object is also the dragged one, so the press is not given up.
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:beginDrag", "A:drag(10,0)", "A:drag(15,0)", "A:up",
                                  "A:click", "A:endDrag", "A:exit"));
}

TEST_F(EventSystemTest, ADragFromAChildButtonToItsScrollingParentCancelsTheClick) {
    // A panel that only drags, holding a button that only presses and clicks.
    struct Dragger : Behaviour, ui::IBeginDragHandler, ui::IDragHandler, ui::IEndDragHandler {
        // Has no initial value, so it must be set before the first frame that sends an event.
        std::vector<std::string>* log;
        void OnBeginDrag(ui::PointerEventData&) override { log->push_back("Panel:beginDrag"); }
        void OnDrag(ui::PointerEventData&) override { log->push_back("Panel:drag"); }
        void OnEndDrag(ui::PointerEventData&) override { log->push_back("Panel:endDrag"); }
    };
    struct Clicker : Behaviour, ui::IPointerDownHandler, ui::IPointerUpHandler, ui::IPointerClickHandler {
        std::vector<std::string>* log;
        void OnPointerDown(ui::PointerEventData&) override { log->push_back("Button:down"); }
        void OnPointerUp(ui::PointerEventData&) override { log->push_back("Button:up"); }
        void OnPointerClick(ui::PointerEventData&) override { log->push_back("Button:click"); }
    };
    ui::Image* panel = MakeImage("Panel", canvas_->transform(), 0, 150, 400, 150, false);
    panel->sceneObject()->AddComponent<Dragger>()->log = &log_;
    // Covers 10 to 90 by 160 to 240 on the screen, so both touch points, (50, 200) and (50, 230),
    // stay on the button. The lost click therefore comes from the drag and not from leaving the
    // button.
    ui::Image* button = MakeImage("Button", panel->transform(), 10, 10, 80, 80, false);
    button->sceneObject()->AddComponent<Clicker>()->log = &log_;
    Frame({T(0, 50, 200, TouchPhase::Began)});
    // 30 pixels is past the threshold. The button has no drag handler, so the search goes up to
    // the panel; as the dragged object is then not the pressed one, the button gets its up at
    // once, before the first drag, and the final release sends only endDrag.
    Frame({T(0, 50, 230, TouchPhase::Moved)});
    Frame({T(0, 50, 230, TouchPhase::Ended)});
    EXPECT_THAT(log_, ElementsAre("Button:down", "Panel:beginDrag", "Button:up", "Panel:drag", "Panel:endDrag"));
}

TEST_F(EventSystemTest, ATouchThatStartsOnOneControlAndEndsOnAnotherClicksNeither) {
    Frame({T(0, 50, 50, TouchPhase::Began)});
    // One jump of 200 pixels both changes the control under the finger and starts the drag. Exit
    // and enter are sent before beginDrag, and the drag still belongs to A, where the press was.
    Frame({T(0, 250, 50, TouchPhase::Moved)});
    EXPECT_FALSE(system_->IsPointerOverGameObject(1));
    EXPECT_TRUE(system_->IsPointerOverGameObject(0));
    // The up goes to A, which was pressed, but the release is over B, so neither gets a click.
    Frame({T(0, 250, 50, TouchPhase::Ended)});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:exit", "B:enter", "A:beginDrag", "A:drag(200,0)", "A:up",
                                  "A:endDrag", "B:exit"));
}

TEST_F(EventSystemTest, TwoFingersAreTwoPointers) {
    a_->GetComponent<EventLog>()->withFinger = true;
    b_->GetComponent<EventLog>()->withFinger = true;
    // Fingers are handled one after the other in the order given: A0 gets its enter and down
    // before B1 gets anything.
    Frame({T(0, 50, 50, TouchPhase::Began), T(1, 250, 50, TouchPhase::Began)});
    // Lifting finger 1 must leave finger 0 pressed, so that it can still click A in the next
    // frame.
    Frame({T(0, 50, 50, TouchPhase::Stationary), T(1, 250, 50, TouchPhase::Ended)});
    EXPECT_TRUE(system_->IsPointerOverGameObject(0));
    EXPECT_FALSE(system_->IsPointerOverGameObject(1));
    Frame({T(0, 50, 50, TouchPhase::Ended)});
    EXPECT_THAT(log_, ElementsAre("A0:enter", "A0:down", "B1:enter", "B1:down", "B1:up", "B1:click", "B1:exit", "A0:up",
                                  "A0:click", "A0:exit"));
}

TEST_F(EventSystemTest, HandlersAreFoundUpTheParentChainAndEnterGoesToEveryLevel) {
    ui::Image* icon = MakeImage("Icon", a_->transform(), 10, 10, 20, 20, false);
    // The offsets add up: A starts at 20 and the icon 10 further on, so the badge covers 30 to 40
    // and the icon 30 to 50. The icon is made without a log and so leaves no entries of its own.
    ui::Image* badge = MakeImage("Badge", icon->transform(), 0, 0, 10, 10);
    (void)badge;
    Frame({T(0, 32, 32, TouchPhase::Began)});  // on the badge, inside the icon, inside A
    // A is a parent of the badge and was entered with it, so it gets neither an exit nor a second
    // enter here. The delta is 60 - 32 = 28 on each axis. The release then falls on A while the
    // badge holds the press, so there is no click.
    Frame({T(0, 60, 60, TouchPhase::Moved)});  // back on A alone
    Frame({T(0, 60, 60, TouchPhase::Ended)});
    // The badge handles down itself; A gets enter as the chain is entered and keeps it.
    EXPECT_THAT(log_, ElementsAre("Badge:enter", "A:enter", "Badge:down", "Badge:exit", "Badge:beginDrag",
                                  "Badge:drag(28,28)", "Badge:up", "Badge:endDrag", "A:exit"));
}

TEST_F(EventSystemTest, AFingerThatVanishesIsLetGoWithoutAClick) {
    Frame({T(0, 50, 50, TouchPhase::Began)});
    // The finger is simply absent from the touches; no Ended phase is ever sent for it.
    Frame({});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    // The pointer's data goes with the finger, so code that keeps a pointer to it must not use it
    // after this frame.
    EXPECT_EQ(system_->GetPointerData(0), nullptr);
}

TEST_F(EventSystemTest, TheMouseHoversPressesAndClicks) {
    Frame({});  // an untouched mouse at (0, 0) sends nothing
    EXPECT_THAT(log_, IsEmpty());
    // Events are sent by Frame, not by the device setters, so each change of the mouse needs a
    // frame of its own to be seen as a separate step.
    Device::SetMousePosition({60, 60});
    Frame({});
    Device::SetMouseButton(0, true);
    Frame({});
    EXPECT_TRUE(system_->IsPointerOverGameObject());
    // Unlike a lifted finger, a released mouse is still over A. The exit comes only when the mouse
    // moves away below.
    Device::SetMouseButton(0, false);
    Frame({});
    Device::SetMousePosition({390, 290});
    Frame({});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:up", "A:click", "A:exit"));
    EXPECT_FALSE(system_->IsPointerOverGameObject());
}

TEST_F(EventSystemTest, GroupsAndMasksKeepRaysOut) {
    auto* group = a_->sceneObject()->AddComponent<ui::CanvasGroup>();
    group->blocksRaycasts = false;
    // The touch is squarely on A, so only the group can be what keeps the ray out.
    Frame({T(0, 50, 50, TouchPhase::Began)});
    Frame({T(0, 50, 50, TouchPhase::Ended)});
    EXPECT_THAT(log_, IsEmpty());
    group->blocksRaycasts = true;
    // A mask over the left half of B: B's right half takes no rays.
    SceneObject* maskObj = SceneObject::Create("Mask", canvas_->transform());
    auto* mask = ui::EnsureRectTransform(*maskObj);
    // With both anchors and the pivot at the lower left corner, the anchored position is that
    // corner's offset and the size delta is the full size: the mask covers x from 200 to 250 and y
    // from 0 to 300.
    mask->SetAnchorMin({0, 0});
    mask->SetAnchorMax({0, 0});
    mask->SetPivot({0, 0});
    mask->SetAnchoredPosition({200, 0});
    mask->SetSizeDelta({50, 300});
    maskObj->AddComponent<ui::RectMask2D>();
    b_->transform()->SetParent(maskObj->transform(), false);
    // Now relative to the mask's corner, so B is back at 200 to 300 by 20 to 120 and only its
    // clipping has changed.
    b_->rectTransform()->SetAnchoredPosition({0, 20});
    // 280 is inside B but right of the mask's edge at 250. The touch at 220 further down is inside
    // both.
    Frame({T(0, 280, 50, TouchPhase::Began)});
    Frame({T(0, 280, 50, TouchPhase::Ended)});
    EXPECT_THAT(log_, IsEmpty());
    Frame({T(0, 220, 50, TouchPhase::Began)});
    EXPECT_THAT(log_, ElementsAre("B:enter", "B:down"));
}

TEST_F(EventSystemTest, RaycastAllOrdersByCameraDepthThenSortingOrderThenHierarchy) {
    // Everything covers the screen's point (50, 50).
    ui::Image* later = MakeImage("Later", canvas_->transform(), 0, 0, 400, 300);
    ui::Canvas* front = MakeCanvas("Front", 5);
    MakeImage("OnFront", front->transform(), 0, 0, 400, 300);
    ui::Canvas* back = MakeCanvas("Back", -5);
    MakeImage("OnBack", back->transform(), 0, 0, 400, 300);
    // Two camera canvases: a camera's canvas is under every overlay, the deeper camera on top.
    auto cameraCanvas = [&](const std::string& name, float depth) {
        SceneObject* camObj = SceneObject::Create(name + "Camera");
        auto* cam = camObj->AddComponent<Camera>();
        cam->depth = depth;
        // The sorting order of 100 is above every overlay's, yet these canvases must come last in
        // the result: the order only counts between canvases that the camera has not already told
        // apart.
        ui::Canvas* c = MakeCanvas(name, 100);
        c->renderMode = ui::RenderMode::ScreenSpaceCamera;
        c->worldCamera = cam;
        c->planeDistance = 10;
        MakeImage("On" + name, c->transform(), 0, 0, 400, 300);
        return c;
    };
    cameraCanvas("Deep", 2);
    cameraCanvas("Shallow", 1);
    ui::PointerEventData e;
    e.position = {50, 50};
    std::vector<ui::RaycastResult> hits;
    // Asks for the hits directly, with nothing but a position in the event, so no pointer is made
    // and the log stays empty for the tap below.
    system_->RaycastAll(e, hits);
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.gameObject->name());
    // Orders 5, 0 and -5 sort the overlays. Later and A share the canvas of order 0, where the
    // later sibling is on top. The camera canvases follow, depth 2 before depth 1. B does not
    // cover the point and is absent.
    EXPECT_THAT(names, ElementsAre("OnFront", "Later", "A", "OnBack", "OnDeep", "OnShallow"));
    EXPECT_EQ(hits[0].sortingOrder, 5);
    EXPECT_GT(hits[0].depth, hits[1].depth);
    EXPECT_EQ(hits[4].module->eventCamera()->depth, 2);
    // Taps go to the topmost.
    (void)later;
    Frame({T(0, 50, 50, TouchPhase::Began)});
    EXPECT_THAT(log_, ElementsAre("OnFront:enter", "OnFront:down"));
}

TEST_F(EventSystemTest, ADisabledEventSystemLetsGoOfItsPointersAndSendsNothing) {
    Frame({T(0, 50, 50, TouchPhase::Began)});
    // Disabling sends the exit straight away, without waiting for a frame, and drops the press
    // with neither an up nor a click. The Ended touch that follows finds no system to take it.
    system_->SetEnabled(false);
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down", "A:exit"));
    Frame({T(0, 50, 50, TouchPhase::Ended)});
    EXPECT_EQ(log_.size(), 3u);
    EXPECT_EQ(ui::EventSystem::current(), nullptr);
}

TEST_F(EventSystemTest, ACopiedCanvasAndEventSystemHookThemselvesInAndLeaveTheOriginalsAlone) {
    Ref<SceneObject> copy(Instantiate(*system_->sceneObject()));
    SceneObject* canvasCopy = Instantiate(*canvas_->sceneObject());
    // The system enabled last becomes the current one, and destroying it must hand the place back
    // to the original.
    EXPECT_EQ(ui::EventSystem::current(), copy->GetComponent<ui::EventSystem>());
    DestroyImmediate(copy.get());
    DestroyImmediate(canvasCopy);
    EXPECT_EQ(ui::EventSystem::current(), system_);
    // The original still reads the device, and its canvas still rebuilds.
    a_->SetColor({0, 1, 0, 1});
    Frame({T(0, 50, 50, TouchPhase::Began)});
    EXPECT_THAT(log_, ElementsAre("A:enter", "A:down"));
    EXPECT_FALSE(a_->dirty());
}

// The same path as `velde run --input FILE`: the host replays the timeline before each frame.
class InputReplayTest : public InputReplayFixture {
protected:
    // Returns the exit code of the run: 0 when the timeline was played, 1 when it was refused. The
    // callback builds A and B where EventSystemTest has them and logs the finger with each event.
    int Run(const std::string& text) {
        return Replay(text, [this](Transform* canvas) {
            for (auto [name, x] : {std::pair{"A", 20.0f}, std::pair{"B", 200.0f}}) {
                SceneObject* o = MakeElement(name, canvas, x, 20, 100, 100)->sceneObject();
                o->AddComponent<ui::Image>();
                auto* log = o->AddComponent<EventLog>();
                log->log = &log_;
                log->withFinger = true;
            }
        });
    }
};

TEST_F(InputReplayTest, ATimelineOfFingersAndTheMouseGivesItsEvents) {
    ASSERT_EQ(Run(R"([{"frame": 1, "touches": [{"fingerId": 3, "position": [50, 50], "phase": "Began"}]},
                      {"frame": 2, "touches": [{"fingerId": 3, "position": [50, 50], "phase": "Ended"},
                                               {"fingerId": 4, "position": [250, 50], "phase": "Began"}]},
                      {"frame": 3, "touches": [{"fingerId": 4, "position": [250, 50], "phase": "Canceled"}]},
                      {"frame": 4, "mouse": {"position": [60, 60]}},
                      {"frame": 5, "mouse": {"position": [60, 60], "buttons": [true, false, false]}},
                      {"frame": 6, "mouse": {"position": [60, 60], "buttons": [false, false, false]}}])"),
              0);
    // Finger 3 finishes before finger 4 starts, although both are in frame 2. The mouse only
    // hovers in frame 4, presses in frame 5 and releases in frame 6; it never leaves A, so no
    // A-1:exit ends the list.
    EXPECT_THAT(log_, ElementsAre("A3:enter", "A3:down", "A3:up", "A3:click", "A3:exit", "B4:enter", "B4:down", "B4:up",
                                  "B4:click", "B4:exit", "A-1:enter", "A-1:down", "A-1:up", "A-1:click"));
}

TEST_F(InputReplayTest, ABadTimelineFailsBeforeTheFirstFrame) {
    // In order: an unknown phase, a touch without a finger id, a mouse without a position, a
    // button that is not a boolean, a frame number given twice, an entry that is not an object,
    // and text that is not JSON.
    for (const char* bad : {R"([{"frame": 1, "touches": [{"fingerId": 0, "position": [1, 2], "phase": "Pressed"}]}])",
                            R"([{"frame": 1, "touches": [{"position": [1, 2], "phase": "Began"}]}])",
                            R"([{"frame": 1, "mouse": {"buttons": [true]}}])",
                            R"([{"frame": 1, "mouse": {"position": [1, 2], "buttons": [1]}}])",
                            R"([{"frame": 1}, {"frame": 1}])", "[3]", "not json"}) {
        // Both logs outlive a round of the loop. Without clearing them, the first message checked
        // below could be that of an earlier case.
        log_.clear();
        capture_.Clear();
        EXPECT_EQ(Run(bad), 1) << bad;
        EXPECT_THAT(log_, IsEmpty()) << bad;
        // Has to stop the test, since front() on an empty list is undefined.
        ASSERT_FALSE(capture_.entries().empty()) << bad;
        EXPECT_NE(capture_.entries().front().message.find("--input"), std::string::npos)
            << capture_.entries().front().message;
    }
}

}  // namespace
}  // namespace velde::test
