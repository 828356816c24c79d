#pragma once
// The pieces the UI tests build their scenes from: an overlay canvas, and elements placed by
// their bottom left corner in their parent's rectangle (canvas units are pixels on an overlay
// canvas).

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

#include <string>

namespace velde::test {

// An overlay canvas over the whole screen, with a raycaster.
inline ui::Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    SceneObject* o = SceneObject::Create(name);
    auto* c = o->AddComponent<ui::Canvas>();
    c->sortingOrder = sortingOrder;
    o->AddComponent<ui::GraphicRaycaster>();
    return c;
}

// An element whose bottom left corner is at (x, y) of its parent's rectangle, w x h.
inline ui::RectTransform* MakeElement(const std::string& name, Transform* parent, float x, float y, float w,
                                      float h) {
    SceneObject* o = SceneObject::Create(name, parent);
    auto* rt = ui::EnsureRectTransform(*o);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({x, y});
    rt->SetSizeDelta({w, h});
    return rt;
}

// A text element showing `text` at font size `size`.
inline ui::Text* MakeLabel(const std::string& name, Transform* parent, float x, float y, float w, float h,
                           const std::string& text, int size) {
    auto* t = MakeElement(name, parent, x, y, w, h)->sceneObject()->AddComponent<ui::Text>();
    t->SetText(text);
    t->SetFontSize(size);
    return t;
}

}  // namespace velde::test
