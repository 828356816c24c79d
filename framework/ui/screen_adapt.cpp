/*
 * Turns the device's screen size, safe area and model name into scaler settings, anchors, offsets
 * and a background scale. The canvas and safe area behaviours remember what they last applied and
 * compare it on every update, while the background and half-screen ones act once, on wake or
 * start, and do not follow later changes. Safe area fractions live in static fields: the first
 * panel to start fills them, and each panel's Update copies them onto its own rectangle.
 */
#include "framework/ui/screen_adapt.h"

#include "engine/content/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/device/device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "framework/base/framework_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Framework {

namespace {

// The screen's width/height against the reference resolution's, exactly (no rounding of
// the two ratios): negative when the screen is narrower, zero at 16:9, positive when wider.
int CompareWithReference(int width, int height) {
    // Cross-multiplying avoids the division: 1920x1080 gives 1920 x 720 = 1080 x 1280 = 1382400,
    // exactly 0, while 1024x768 gives 737280 against 983040, so -1.
    const glm::vec2 ref = FrameworkConfig::LandScapeResolution;
    const double lhs = double(width) * ref.y, rhs = double(height) * ref.x;
    return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

// Both sizes are cast before dividing; as integers 1920 / 1080 would be 1.
float ScreenRatio() { return float(velde::Device::screenWidth()) / float(velde::Device::screenHeight()); }

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

}  // namespace

namespace detail {
inline float SquaredLength(glm::vec2 v) { return glm::dot(v, v); }
}  // namespace detail

// ------------------------------------------------------------------------- CanvasAdapter

void CanvasAdapter::Awake() {
    _canvasScaler = GetComponent<velde::ui::CanvasScaler>();
    Adapt();
}

void CanvasAdapter::Update() {
    if (velde::Device::screenWidth() != sWidth || velde::Device::screenHeight() != sHeight) Adapt();
}

void CanvasAdapter::Adapt() {
    // The size is stored before the scaler is checked, so an object without a scaler does not call
    // Adapt again every frame.
    sWidth = velde::Device::screenWidth();
    sHeight = velde::Device::screenHeight();
    velde::ui::CanvasScaler* scaler = _canvasScaler.get();
    if (!scaler) return;
    scaler->referenceResolution = FrameworkConfig::LandScapeResolution;
    scaler->matchWidthOrHeight = CompareWithReference(sWidth, sHeight) < 0 ? 0.0f : 1.0f;
}

// ------------------------------------------------------------------------- BgAdapter

bool BgAdapter::IsFullScreenResolution() const {
    const std::string model = Lower(velde::Device::deviceModel());
    if (model.find(_iphone103) != std::string::npos || model.find(_iphone106) != std::string::npos) return true;
    // 2340x1080 (about 2.17) counts as full-screen, 2160x1080 (2.0) does not.
    return _widthRate <= ScreenRatio();
}

bool BgAdapter::IsFixFullWidth() const {
    return CompareWithReference(velde::Device::screenWidth(), velde::Device::screenHeight()) > 0;
}

void BgAdapter::Awake() {
    _isFullScreen = IsFullScreenResolution();
    if (_isFullScreen) {
        if (auto* rect = GetComponent<velde::ui::RectTransform>()) {
            rect->SetAnchorMin(_landScapeAnchorMin);
            rect->SetAnchorMax(_landScapeAnchorMax);
        }
    }
    velde::ui::Image* bg = fullBgImage.get();
    // Tested apart from _isFullScreen: a 2160x1080 screen gets the wider background without the
    // side margins.
    if (IsFixFullWidth() && bg) {
        const glm::vec2 ref = FrameworkConfig::LandScapeResolution;
        // The factor 1100 / 1000 adds about a tenth to the ratio, rounded up to three decimals.
        // For 2340x1080: 2383.3 becomes 2384, a = 2.384, and the scale is 2.384 / 1.778 = 1.34 on
        // all three axes.
        const float a = std::ceil(ScreenRatio() * 1100.0f) / 1000.0f;
        bg->transform()->SetLocalScale(glm::vec3(a / (ref.x / ref.y)));
    }
}

// ------------------------------------------------------------------------- HalfScreenAdpater

void HalfScreenAdpater::Start() {
    velde::ui::RectTransform* root = rootRectTransform.get();
    velde::ui::RectTransform* self = GetComponent<velde::ui::RectTransform>();
    if (!root || !self) return;
    const float w = root->rect().width;
    // Offsets are measured from the anchors, so the halves come out right only with anchors
    // stretched over the root. With w = 1280 the left half pulls its right edge in by 640, the
    // right half its left edge.
    if (leftHalf) {
        self->SetOffsetMin({0.0f, 0.0f});
        self->SetOffsetMax({-w / 2.0f, 0.0f});
    } else {
        self->SetOffsetMin({w / 2.0f, 0.0f});
        self->SetOffsetMax({0.0f, 0.0f});
    }
}

void RegisterScreenAdaptComponents() {
    using velde::ComponentRegistry;
    ComponentRegistry::Register<CanvasAdapter>("CanvasAdapter");
    ComponentRegistry::Register<SafeAreaAdapter>("SafeAreaAdapter");
    ComponentRegistry::Register<BgAdapter>("BgAdapter").Field("fullBgImage", &BgAdapter::fullBgImage);
    ComponentRegistry::Register<HalfScreenAdpater>("HalfScreenAdpater")
        .Field("rootRectTransform", &HalfScreenAdpater::rootRectTransform)
        .Field("leftHalf", &HalfScreenAdpater::leftHalf);
}

}  // namespace Framework

// ------------------------------------------------------------------------- SafeAreaAdapter

using Framework::detail::SquaredLength;

void SafeAreaAdapter::Start() {
    _panelRoot = GetComponent<velde::ui::RectTransform>();
    // A non-zero ANCHOR_MAX means an earlier panel or a script has already set the shared values,
    // and they are kept.
    if (SquaredLength(ANCHOR_MAX) >= 1e-10f) return;
    const glm::vec2 screen{static_cast<float>(velde::Device::screenWidth()), static_cast<float>(velde::Device::screenHeight())};
    const velde::Rect area = velde::Device::safeArea();
    ANCHOR_MIN = glm::vec2(area.x, area.y) / screen;
    ANCHOR_MAX = glm::vec2(area.x + area.width, area.y + area.height) / screen;
    // An empty area at the origin would squeeze the panels into a corner and leave the "not
    // computed" mark in place, so the full screen is used.
    if (SquaredLength(ANCHOR_MAX) < 1e-10f) ANCHOR_MAX = glm::vec2(1.0f);
}

void SafeAreaAdapter::Update() {
    velde::ui::RectTransform* panel = _panelRoot.get();
    if (!panel) return;
    // While the shared values are still 0..1, they equal this panel's initial record and its
    // authored anchors stay untouched.
    if (SquaredLength(anchorMin - ANCHOR_MIN) < 1e-10f && SquaredLength(anchorMax - ANCHOR_MAX) < 1e-10f) return;
    anchorMin = ANCHOR_MIN;
    anchorMax = ANCHOR_MAX;
    panel->SetAnchorMin(anchorMin);
    panel->SetAnchorMax(anchorMax);
}
