// RaycastAll's one pass over the drawing order (a parent's matrix and size taken once for a
// run of siblings, a quick rejection of rectangles clearly away from the point) answers as the
// plain per-element test does, exactly at the edges too: on a canvas with an odd scale, with
// nested, turned and scaled elements, and with siblings of different parents interleaved.
#include "tests/engine/ui/ui_fixture.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

class RaycastPassTest : public UITest {
protected:
    ui::Image* Place(const std::string& name, Transform* parent, float x, float y, float w, float h) {
        ui::Image* image = MakeImage(name, parent, x, y, w, h, false);
        images_.push_back(image);
        return image;
    }
    // The hits the plain test gives: every raycast target containing the point, topmost first.
    std::vector<std::string> Expected(glm::vec2 p) {
        std::vector<std::string> names;
        for (auto it = images_.rbegin(); it != images_.rend(); ++it)
            if (ui::RectTransformUtility::RectangleContainsScreenPoint(*(*it)->rectTransform(), p, nullptr))
                names.push_back((*it)->sceneObject()->name());
        return names;
    }
    std::vector<std::string> Hits(glm::vec2 p) {
        return HitNames(*system_, p);
    }

    ui::EventSystem* system_ = nullptr;
    std::vector<ui::Image*> images_;
};

TEST_F(RaycastPassTest, ThePassAnswersAsThePlainTestAtEveryEdge) {
    ui::Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->sceneObject()->AddComponent<ui::CanvasScaler>();
    scaler->uiScaleMode = ui::ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {371, 277};  // a scale that is no round number
    system_ = MakeEventSystem();
    ui::Image* panel = Place("Panel", canvas->transform(), 20, 20, 200, 150);
    Place("P1", panel->transform(), 10, 10, 50, 40);
    ui::Image* inner = Place("Inner", panel->transform(), 70, 30, 100, 90);
    Place("I1", inner->transform(), 5, 5, 30, 30);
    // Sized by its parent: anchors spread over part of it.
    auto* stretch = Place("Stretch", inner->transform(), 0, 0, -4, 0)->rectTransform();
    stretch->SetAnchorMin({0.1f, 0.2f});
    stretch->SetAnchorMax({0.9f, 0.7f});
    Place("P2", panel->transform(), 10, 60, 50, 40);  // after a nested run: the panel's run again
    ui::Image* turned = Place("Turned", canvas->transform(), 250, 40, 80, 60);
    turned->transform()->SetLocalEulerAngles({0, 0, 30});
    ui::Image* scaled = Place("Scaled", canvas->transform(), 250, 150, 40, 30);
    scaled->transform()->SetLocalScale({1.5f, 0.75f, 1});
    Place("Child", scaled->transform(), 2, 2, 10, 10);
    canvas->UpdateLayout();
    ASSERT_NE(canvas->scaleFactor, 1.0f);

    int compared = 0, hit = 0;
    for (ui::Image* image : images_) {
        const auto corners = image->rectTransform()->GetWorldCorners();
        for (const glm::vec3& c : corners)
            for (float dx : {-0.01f, 0.0f, 0.01f})
                for (float dy : {-0.01f, 0.0f, 0.01f}) {
                    const glm::vec2 p(c.x + dx, c.y + dy);
                    const std::vector<std::string> expected = Expected(p);
                    EXPECT_EQ(Hits(p), expected) << image->sceneObject()->name() << " at " << p.x << ", " << p.y;
                    ++compared;
                    hit += !expected.empty();
                }
        // Midpoints of the edges, exactly on them.
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 m = (corners[size_t(i)] + corners[size_t((i + 1) % 4)]) * 0.5f;
            EXPECT_EQ(Hits(glm::vec2(m)), Expected(glm::vec2(m))) << image->sceneObject()->name() << " edge " << i;
        }
    }
    EXPECT_GT(hit, compared / 4);  // the points do land on elements, not only beside them
}

}  // namespace
}  // namespace velde::test
