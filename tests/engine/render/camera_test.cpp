// Camera conversions: exact round trips on phone screens in both orientations, perspective and
// orthographic, with the pixel origin at the bottom left.

#include "tests/engine/render/render_fixture.h"

#include <glm/gtc/quaternion.hpp>

namespace velde::test {
namespace {

struct ScreenSetup {
    int width, height;
    bool ortho;
};

class CameraConversionTest : public RenderTest, public ::testing::WithParamInterface<ScreenSetup> {};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_P(CameraConversionTest, ScreenAndWorldRoundTrip) {
    const ScreenSetup s = GetParam();
    RenderScreen::SetSize(s.width, s.height);
    Camera* cam = MakeCamera({3, 4, -12}, s.ortho);
    cam->transform()->SetEulerAngles({10, -25, 5});
    cam->fieldOfView = 50;
    cam->orthographicSize = 6;
    EXPECT_FLOAT_EQ(cam->pixelWidth(), float(s.width));
    EXPECT_FLOAT_EQ(cam->aspect(), float(s.width) / float(s.height));

    // Screen -> world -> screen, corners and inner points, near and far.
    // Float precision: a world point carries about 1e-6 of its size, which a near point
    // magnifies on the screen.
    auto pixels = [](float z) { return 2e-3f * std::max(1.0f, 1.0f / z); };
    for (glm::vec3 screen : std::vector<glm::vec3>{glm::vec3(0, 0, 1), glm::vec3(float(s.width), float(s.height), 50),
                             glm::vec3(123.5f, float(s.height) - 7.25f, 3), glm::vec3(float(s.width) / 2, 10, 0.5f)}) {
        const glm::vec3 world = cam->ScreenToWorldPoint(screen);
        ExpectNear(cam->WorldToScreenPoint(world), screen, pixels(screen.z));
        // The z of a screen point is the distance along the camera's forward.
        EXPECT_NEAR(glm::dot(world - cam->transform()->position(), cam->transform()->forward()), screen.z, 1e-3f);
        // The ray through the point passes through the world point.
        const Ray ray = cam->ScreenPointToRay(screen);
        const glm::vec3 onRay = ray.origin + ray.direction * glm::dot(world - ray.origin, ray.direction);
        ExpectNear(onRay, world, 2e-3f * std::max(1.0f, screen.z));
        // Viewport forms agree with the screen forms.
        const glm::vec3 viewport = cam->ScreenToViewportPoint(screen);
        ExpectNear(viewport, glm::vec3(screen.x / float(s.width), screen.y / float(s.height), screen.z), 1e-6f);
        ExpectNear(cam->ViewportToWorldPoint(viewport), world, 1e-3f * std::max(1.0f, screen.z));
        ExpectNear(cam->WorldToViewportPoint(world), viewport, 1e-5f * std::max(1.0f, screen.z));
    }
    // World -> screen -> world for points in front of the camera.
    for (glm::vec3 world : std::vector<glm::vec3>{glm::vec3(0, 0, 0), glm::vec3(5, -2, 8), glm::vec3(-1, 9, 30)}) {
        const glm::vec3 screen = cam->WorldToScreenPoint(world);
        ASSERT_GT(screen.z, 0.0f);
        ExpectNear(cam->ScreenToWorldPoint(screen), world, 2e-3f * std::max(1.0f, screen.z));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraConversionTest,
                         ::testing::Values(ScreenSetup{1080, 1920, false}, ScreenSetup{1080, 1920, true},
                                           ScreenSetup{2340, 1080, false}, ScreenSetup{2340, 1080, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.ortho ? "Orthographic" : "Perspective");
                         });

TEST_F(RenderTest, ScreenPointsStartAtTheBottomLeftAndFollowTheCamerasAxes) {
    RenderScreen::SetSize(1080, 1920);
    Camera* cam = MakeCamera({0, 0, -10});
    // Straight ahead is the centre; up and right in the world are up and right on the screen.
    const glm::vec3 centre = cam->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 540.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 960.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 10.0f, 1e-5f);
    const glm::vec3 upRight = cam->WorldToScreenPoint({1, 1, 0});
    EXPECT_GT(upRight.x, 540.0f);
    EXPECT_GT(upRight.y, 960.0f);
    // At the vertical field of view's edge, the top of the screen.
    const float edge = 10.0f * std::tan(glm::radians(30.0f));
    EXPECT_NEAR(cam->WorldToScreenPoint({0, edge, 0}).y, 1920.0f, 1e-2f);
    // Orthographic: the size is half the height in world units, whatever the distance.
    cam->orthographic = true;
    cam->orthographicSize = 4;
    EXPECT_NEAR(cam->WorldToScreenPoint({0, 4, 100}).y, 1920.0f, 1e-3f);
    EXPECT_NEAR(cam->WorldToScreenPoint({-4.0f * 1080 / 1920, 0, 3}).x, 0.0f, 1e-3f);
    const Ray ray = cam->ScreenPointToRay({0, 0, 0});
    ExpectNear(ray.direction, {0, 0, 1}, 1e-6f);
    // A camera rect: the viewport is the camera's share of the screen.
    cam->rect = {0.5f, 0.0f, 0.5f, 0.5f};
    EXPECT_NEAR(cam->ViewportToScreenPoint({0, 0, 1}).x, 540.0f, 1e-4f);
    EXPECT_NEAR(cam->ViewportToScreenPoint({1, 1, 1}).y, 960.0f, 1e-4f);
    ExpectNear(cam->ScreenToViewportPoint({810, 480, 2}), {0.5f, 0.5f, 2}, 1e-6f);
}

TEST_F(RenderTest, MainCameraIsTheFirstEnabledOneTaggedSo) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* untagged = MakeCamera();
    untagged->sceneObject()->SetTag("Untagged");
    Camera* first = MakeCamera();
    Camera* second = MakeCamera();
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    EXPECT_EQ(Camera::allCameras().size(), 2u);
}

}  // namespace
}  // namespace velde::test
