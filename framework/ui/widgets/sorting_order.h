#pragma once
// SortingOrder: sorts a nested canvas or an effect relative to the canvas it sits in. The
// base is the sorting order of the nearest canvas above the object (0 when there is none); a
// UI element's own canvas overrides sorting with base + offset, any other object's renderers
// (inactive ones included) take base + offset.

#include "engine/core/behaviour.h"
#include "engine/render/renderer.h"

#include <vector>

class SortingOrder : public velde::Behaviour {
public:
    std::vector<velde::Ref<velde::Renderer>> m_renders;  // cached on first use
    velde::Ref<velde::Renderer> m_render;
    int m_sortingOrder = 0;
    bool m_isUI = false;

    int sortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order);
    bool isUI() const { return m_isUI; }
    void SetIsUI(bool isUI);

    void Start() override { Apply(); }
    // Drops the renderer cache and applies again.
    void UpdateSortingOrder();

private:
    void Apply();
};
