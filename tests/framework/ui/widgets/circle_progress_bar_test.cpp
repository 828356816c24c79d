// The circular drag control driven by touch timelines: the angle runs clockwise from the
// ring's bottom, the drag reports it, and the release snaps to the start of its quadrant.
#include "tests/framework/ui/widgets/widget_fixture.h"

#include "engine/core/transform.h"
#include "framework/app/app.h"
#include "framework/ui/ui_root.h"
#include "framework/ui/widgets/draggable_circle_progress_bar.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace velde::test {
namespace {

const std::string kCircleLua = kHeardLua + R"lua(
function DraggableCircleProgressBar:OnDraggableCircleProgressBarBeginDrag() Say("begin") end
function DraggableCircleProgressBar:OnDraggableCircleProgressBarDrag(angle) Say(string.format("drag %.1f", angle)) end
function DraggableCircleProgressBar:OnDraggableCircleProgressBarEndDrag(r) Say("end " .. r) end
)lua";

class CircleTest : public WidgetTest {
protected:
    // A 180 x 180 ring with its pivot in the middle, with a handle child.
    void MakeRing(Transform* parent, glm::vec2 bottomLeft) {
        ui::RectTransform* rt = MakeElement("Ring", parent, bottomLeft.x + 90, bottomLeft.y + 90, 180, 180);
        rt->SetPivot({0.5f, 0.5f});
        fill_ = rt->sceneObject()->AddComponent<ui::Image>();
        fill_->SetType(ui::ImageType::Filled);
        fill_->SetFillMethod(ui::FillMethod::Radial360);
        handle_ = MakeElement("Handle", rt->transform(), 80, 80, 20, 20);
        bar_ = rt->sceneObject()->AddComponent<DraggableCircleProgressBar>();
        bar_->curPoint = handle_;
    }

    float HandleAngle() const {
        const float z = std::fmod(handle_->transform()->localEulerAngles().z + 360.0f, 360.0f);
        return z > 359.99f ? 0.0f : z;
    }

    // The screen point at `degrees` clockwise from the bottom of a circle about centre.
    static glm::vec2 At(glm::vec2 centre, float radius, float degrees) {
        const float a = glm::radians(degrees);
        return centre + radius * glm::vec2(-std::sin(a), -std::cos(a));
    }

    ui::Image* fill_ = nullptr;
    ui::RectTransform* handle_ = nullptr;
    DraggableCircleProgressBar* bar_ = nullptr;
};

TEST_F(CircleTest, ReleasingSnapsToTheStartOfTheQuadrantTheAngleIsIn) {
    BootWith(kCircleLua);
    ui::Canvas* canvas = MakeCanvas();
    MakeRing(canvas->transform(), {110, 60});
    Frames(1);
    const glm::vec2 centre{200, 150};
    struct Case {
        float degrees;
        int quadrant;
        float fill;
    };
    for (const Case& c : {Case{44, 1, 0.0f}, Case{46, 2, 0.25f}, Case{134, 2, 0.25f}, Case{136, 3, 0.5f},
                          Case{224, 3, 0.5f}, Case{226, 4, 0.75f}, Case{314, 4, 0.75f}, Case{316, 1, 0.0f}}) {
        SCOPED_TRACE(c.degrees);
        const glm::vec2 end = At(centre, 70, c.degrees);
        // Through the angle's half-way point, so the stroke stays on the ring's side it means.
        Replay(Stroke(At(centre, 70, 0), {At(centre, 70, c.degrees / 2), end}), 5);
        EXPECT_EQ(Heard(), fmt::format("begin,drag {0:.1f},drag {1:.1f},end {2}", c.degrees / 2, c.degrees, c.quadrant));
        EXPECT_EQ(bar_->_r, c.quadrant);
        EXPECT_FLOAT_EQ(fill_->fillAmount(), c.fill);
        EXPECT_FLOAT_EQ(bar_->progress, c.fill);
        EXPECT_NEAR(HandleAngle(), std::fmod(360.0f - c.fill * 360.0f, 360.0f), 1e-3);
    }
    EXPECT_EQ(Errors(), 0u);
    // The upper bounds belong to their quadrant.
    for (auto [angle, quadrant] : std::initializer_list<std::pair<float, int>>{
             {0.0f, 1}, {45.0f, 1}, {135.0f, 2}, {225.0f, 3}, {315.0f, 4}, {359.9f, 1}})
        EXPECT_EQ(DraggableCircleProgressBar::QuadrantOf(angle), quadrant) << angle;
}

TEST_F(CircleTest, FromTheBottomToTheLeftEdgeOfACameraCanvasIsNinetyDegreesInQuadrantTwo) {
    BootWith(kCircleLua);
    Framework::UI::UIRoot* root = app_->uiRoot();
    ASSERT_NE(root, nullptr);
    SceneObject* canvas = root->CreateUICanvas("Main", 10);
    ASSERT_NE(canvas, nullptr);
    MakeRing(canvas->transform(), {40, 40});
    Frames(1);
    // Screen points of the ring's middle and its bottom and left edges, through the UI camera.
    const auto corners = bar_->rect->GetWorldCorners();
    Camera* camera = root->GetUICamera();
    const glm::vec2 bottomLeft = ui::RectTransformUtility::WorldToScreenPoint(camera, corners[0]);
    const glm::vec2 topRight = ui::RectTransformUtility::WorldToScreenPoint(camera, corners[2]);
    const glm::vec2 centre = (bottomLeft + topRight) / 2.0f;
    const float radius = (topRight.x - bottomLeft.x) / 2.0f - 2.0f;
    ASSERT_GT(radius, 10.0f);

    const glm::vec2 left{centre.x - radius, centre.y};
    Replay(Stroke({centre.x, centre.y - radius}, {At(centre, radius, 45), left}), 3);
    // Still held at the left edge: the fill follows the angle.
    EXPECT_EQ(Heard(), "begin,drag 45.0,drag 90.0");
    EXPECT_NEAR(fill_->fillAmount(), 0.25f, 1e-5);
    EXPECT_NEAR(HandleAngle(), 270.0f, 1e-3);
    EXPECT_EQ(bar_->_r, 2);
    Replay(fmt::format(R"([{{"frame": 1, "touches": [{{"fingerId": 0, "position": [{0}, {1}], "phase": "Ended"}}]}}])",
                       left.x, left.y),
           2);
    EXPECT_EQ(Heard(), "end 2");
    EXPECT_FLOAT_EQ(fill_->fillAmount(), 0.25f);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(CircleTest, ScriptsDragWithTheirOwnPointerEventSetTheQuadrantAndClear) {
    BootWith(kCircleLua + R"lua(
function Drive(bar, x, y)
    Say(bar.rect.sceneObject.name .. "/" .. bar.curPoint.sceneObject.name)
    local e = PointerEventData.New()
    e.position = Vector2(x, y)
    bar:OnBeginDrag(e)
    bar:OnDrag(e)
    bar:OnEndDrag(nil)
end
function Set(bar) bar:SetR(3) end
function Clear(bar) bar:ClearDrag() end
)lua");
    ui::Canvas* canvas = MakeCanvas();
    MakeRing(canvas->transform(), {110, 60});
    Frames(1);
    app_->luaAgent()->CallGlobalFunction("Drive", static_cast<Behaviour*>(bar_), 130.0f, 150.0f);
    EXPECT_EQ(Heard(), "Ring/Handle,begin,drag 90.0,end 2");
    EXPECT_FLOAT_EQ(fill_->fillAmount(), 0.25f);

    app_->luaAgent()->CallGlobalFunction("Set", static_cast<Behaviour*>(bar_));
    EXPECT_FLOAT_EQ(fill_->fillAmount(), 0.5f);
    EXPECT_NEAR(HandleAngle(), 180.0f, 1e-3);
    app_->luaAgent()->CallGlobalFunction("Clear", static_cast<Behaviour*>(bar_));
    EXPECT_FLOAT_EQ(fill_->fillAmount(), 0.0f);
    EXPECT_NEAR(HandleAngle(), 0.0f, 1e-3);
    // A point on the ring's centre has no direction: the angle is 0.
    EXPECT_FLOAT_EQ(DraggableCircleProgressBar::ClockwiseAngle({0, -90}, {0, 0}), 0.0f);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
