#pragma once
// Fitting the UI, authored for the 1280x720 landscape reference resolution, to real screens.
// Each behaviour reads the device's screen size in pixels when the engine wakes, starts or
// updates it:
//   CanvasAdapter      the canvas scaler matches width on screens narrower than 16:9, height
//                      otherwise, again whenever the screen size changes;
//   SafeAreaAdapter    a panel's anchors follow the device's safe area (fractions of the
//                      screen shared by every panel of the process);
//   BgAdapter          on very wide screens (or the two full-screen phone models) a panel keeps
//                      4 % margins left and right and its background is widened;
//   HalfScreenAdpater  an element stretched over a root rectangle covers its left or right half.

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <glm/glm.hpp>

#include <string>

namespace velde::ui {
class CanvasScaler;
class Image;
class RectTransform;
}  // namespace velde::ui

namespace Framework {

class CanvasAdapter : public velde::Behaviour {
public:
    void Awake() override;
    void Update() override;

    // The screen size last adapted to.
    int sWidth = 0;
    int sHeight = 0;

private:
    void Adapt();
    velde::Ref<velde::ui::CanvasScaler> _canvasScaler;
};

class BgAdapter : public velde::Behaviour {
public:
    void Awake() override;

    // Whether the screen counts as full-screen: the two phone models in any letter case, or a
    // width/height ratio of at least _widthRate.
    bool IsFullScreenResolution() const;
    // Whether the screen is wider than the reference resolution's 16:9.
    bool IsFixFullWidth() const;
    bool isFullScreen() const { return _isFullScreen; }

    // The background widened on wide screens (set by scene data).
    velde::Ref<velde::ui::Image> fullBgImage;

private:
    std::string _iphone103 = "iphone10,3";
    std::string _iphone106 = "iphone10,6";
    glm::vec2 _landScapeAnchorMin{0.04f, 0.0f};
    glm::vec2 _landScapeAnchorMax{0.96f, 1.0f};
    float _widthRate = 2.01f;
    bool _isFullScreen = false;
};

class HalfScreenAdpater : public velde::Behaviour {
public:
    void Start() override;

    // The rectangle whose half the element covers (set by scene data).
    velde::Ref<velde::ui::RectTransform> rootRectTransform;
    bool leftHalf = true;
};

// The component types above, with their stored fields, for templates and scenes.
void RegisterScreenAdaptComponents();

}  // namespace Framework

class SafeAreaAdapter : public velde::Behaviour {
public:
    // The safe area as fractions of the screen, shared by every panel; computed by the first
    // panel that starts while ANCHOR_MAX is zero and kept for the process. Writing them moves
    // every panel in the next frame.
    inline static glm::vec2 ANCHOR_MIN{0.0f};
    inline static glm::vec2 ANCHOR_MAX{0.0f};

    void Start() override;
    void Update() override;
    // Holds nothing to release.
    void Dispose() {}

    // The anchors last applied to this panel.
    glm::vec2 anchorMin{0.0f};
    glm::vec2 anchorMax{1.0f};

private:
    velde::Ref<velde::ui::RectTransform> _panelRoot;
};
