// Sliders and scroll rects dragged by touches: whole-number values along the track, the handle
// keeping its grip, clamped and elastic content, inertia on the manual clock, and a drag along
// the other axis handed from an inner list to the outer one.
#include "tests/engine/ui/controls_fixture.h"

#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;

// A rect transform filling its parent.
ui::RectTransform* Stretch(SceneObject* o) {
    auto* rt = ui::EnsureRectTransform(*o);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    rt->SetAnchoredPosition({0, 0});
    return rt;
}

class SliderTest : public ControlsTest {
protected:
    SliderTest() {
        // Track from x 100 to 300 at y 100..120; a 20 px handle in an area filling the track.
        slider_ = Make<ui::Slider>("Slider", root(), 100, 100, 200, 20);
        SceneObject* area = SceneObject::Create("HandleArea", slider_->transform());
        Stretch(area);
        ui::Image* handle = MakeImage("Handle", area->transform(), 0, 0, 20, 20, false);
        auto* hr = handle->rectTransform();
        hr->SetPivot({0.5f, 0.5f});
        hr->SetAnchoredPosition({0, 0});
        hr->SetSizeDelta({20, 0});
        SceneObject* fill = SceneObject::Create("Fill", slider_->transform());
        fill_ = Stretch(fill);
        slider_->SetHandleRect(hr);
        slider_->SetFillRect(fill_);
        slider_->SetMaxValue(10);
        slider_->SetWholeNumbers(true);
        slider_->onValueChanged.AddListener([this](float v) { values_.push_back(v); });
    }
    ui::Slider* slider_;
    ui::RectTransform* fill_;
    std::vector<float> values_;
};

TEST_F(SliderTest, PressingAndDraggingAlongTheTrackGivesWholeNumbers) {
    Drag({166, 110}, {252, 110});  // 0.33 of the track, then 0.76 in four steps
    EXPECT_THAT(values_, ElementsAre(3, 4, 5, 7, 8));
    EXPECT_EQ(slider_->value(), 8);
    EXPECT_FLOAT_EQ(slider_->normalizedValue(), 0.8f);
    EXPECT_EQ(slider_->handleRect()->anchorMin().x, 0.8f);
    EXPECT_EQ(fill_->anchorMax().x, 0.8f);
    // Past the end of the track: clamped.
    Drag({252, 110}, {390, 110}, 2);
    EXPECT_EQ(slider_->value(), 10);
}

TEST_F(SliderTest, PressingOnTheHandleKeepsTheGripInsteadOfJumping) {
    slider_->SetValue(5);  // handle centre at x 200
    values_.clear();
    Frame({T(0, 205, 110, TouchPhase::Began)});
    EXPECT_TRUE(values_.empty());
    Frame({T(0, 225, 110, TouchPhase::Moved)});  // 20 px: one step of 10 over 200 px
    Frame({T(0, 225, 110, TouchPhase::Ended)});
    EXPECT_THAT(values_, ElementsAre(6));
}

TEST_F(SliderTest, DirectionAndRangeChanges) {
    slider_->SetDirection(ui::Slider::Direction::RightToLeft);
    Tap({166, 110});
    EXPECT_EQ(slider_->value(), 7);
    EXPECT_FLOAT_EQ(fill_->anchorMin().x, 0.3f);  // filled from the right
    slider_->SetMaxValue(4);  // the value follows the smaller range
    EXPECT_EQ(slider_->value(), 4);
    EXPECT_THAT(values_, ElementsAre(7, 4));
    slider_->SetInteractable(false);
    Tap({280, 110});
    EXPECT_EQ(slider_->value(), 4);
}

class ScrollTest : public ControlsTest {
protected:
    // A viewport 200 x 100 with its bottom left at (x, y); the content as wide and 400 high,
    // hung from the viewport's top.
    ui::ScrollRect* MakeList(const std::string& name, Transform* parent, float x, float y, float contentW = 0,
                             float contentH = 400) {
        auto* s = Make<ui::ScrollRect>(name, parent, x, y, 200, 100);
        SceneObject* content = SceneObject::Create(name + "Content", s->transform());
        auto* rt = ui::EnsureRectTransform(*content);
        rt->SetAnchorMin({0, 1});
        rt->SetAnchorMax({1, 1});
        rt->SetPivot({0, 1});
        rt->SetSizeDelta({contentW, contentH});
        rt->SetAnchoredPosition({0, 0});
        s->SetContent(rt);
        return s;
    }
};

TEST_F(ScrollTest, ClampedContentFollowsTheDragThenCoastsAndStopsAtItsEnd) {
    ui::ScrollRect* list = MakeList("List", root(), 50, 50);
    list->horizontal = false;
    list->movementType = ui::ScrollRect::MovementType::Clamped;
    std::vector<glm::vec2> reported;
    list->onValueChanged.AddListener([&](glm::vec2 p) { reported.push_back(p); });
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.0f);  // at the top

    // Up by 60 in 15 px steps: the drag begins at 15 px, so the content moves 45.
    Frame({T(0, 150, 100, TouchPhase::Began)});
    for (int i = 1; i <= 4; ++i) Frame({T(0, 150, 100 + 15.0f * float(i), TouchPhase::Moved)});
    EXPECT_FLOAT_EQ(list->content()->anchoredPosition().y, 45);
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.85f, 1e-5f);
    ASSERT_FALSE(reported.empty());
    EXPECT_NEAR(reported.back().y, 0.85f, 1e-5f);
    Frame({T(0, 150, 160, TouchPhase::Ended)});
    EXPECT_GT(list->velocity().y, 0);

    // Inertia: it goes on, each frame less far, until it stops.
    float last = list->content()->anchoredPosition().y, lastStep = 1e9f;
    int moving = 0;
    for (int i = 0; i < 600 && list->velocity().y != 0; ++i, ++moving) {
        Frame({});
        const float now = list->content()->anchoredPosition().y;
        EXPECT_LE(now - last, lastStep + 1e-3f);
        lastStep = now - last;
        last = now;
    }
    EXPECT_GT(moving, 10);
    EXPECT_GT(last, 45);
    EXPECT_LE(last, 300);  // never past the bottom of the content

    // A fling past the end stops exactly there.
    list->SetVelocity({0, 100000});
    Frames(2);
    EXPECT_FLOAT_EQ(list->content()->anchoredPosition().y, 300);
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 0.0f);
    list->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(list->content()->anchoredPosition().y, 150);
}

TEST_F(ScrollTest, ElasticContentStretchesLessThanTheDragAndSpringsBack) {
    ui::ScrollRect* list = MakeList("List", root(), 50, 50);
    list->horizontal = false;
    list->inertia = false;
    // Down by 60 from the top, past the start.
    Frame({T(0, 150, 140, TouchPhase::Began)});
    for (int i = 1; i <= 4; ++i) Frame({T(0, 150, 140 - 15.0f * float(i), TouchPhase::Moved)});
    const float pulled = list->content()->anchoredPosition().y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -45);  // less than the 45 px the pointer moved
    Frame({T(0, 150, 80, TouchPhase::Ended)});
    Frames(60);  // one second against an elasticity of 0.1 s
    EXPECT_NEAR(list->content()->anchoredPosition().y, 0, 0.5f);
}

TEST_F(ScrollTest, ADragAlongTheOtherAxisIsHandedToTheOuterList) {
    ui::ScrollRect* outer = MakeList("Outer", root(), 50, 50);
    outer->horizontal = false;
    outer->movementType = ui::ScrollRect::MovementType::Clamped;
    outer->inertia = false;
    // An inner horizontal list (content 600 px wide) near the top of the outer content.
    ui::ScrollRect* inner = MakeList("Inner", outer->content()->transform(), 0, 320, 400, 100);
    inner->vertical = false;
    inner->movementType = ui::ScrollRect::MovementType::Clamped;
    inner->inertia = false;
    // The outer content's bottom is at y -250, so the inner list covers y 70..170.
    Drag({150, 100}, {150, 140});  // vertical on the inner list
    EXPECT_FLOAT_EQ(outer->content()->anchoredPosition().y, 30);
    EXPECT_FLOAT_EQ(inner->content()->anchoredPosition().x, 0);
    EXPECT_FALSE(inner->handedOver());

    Drag({200, 130}, {120, 130});  // horizontal: the inner list's own
    EXPECT_FLOAT_EQ(inner->content()->anchoredPosition().x, -60);
    EXPECT_FLOAT_EQ(outer->content()->anchoredPosition().y, 30);

    inner->handOverDrag = false;  // the inner list now covers y 100..200
    Drag({150, 120}, {150, 160});
    EXPECT_FLOAT_EQ(outer->content()->anchoredPosition().y, 30);
}

}  // namespace
}  // namespace velde::test
