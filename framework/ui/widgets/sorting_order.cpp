/*
 * Gives an object's own canvas, or the renderers in and below it, an order relative to the nearest
 * canvas above. The public methods all end in Apply, which works the order out afresh from
 * m_sortingOrder.
 */
#include "framework/ui/widgets/sorting_order.h"

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"

void SortingOrder::SetSortingOrder(int order) {
    m_sortingOrder = order;
    Apply();
}

void SortingOrder::SetIsUI(bool isUI) {
    m_isUI = isUI;
    Apply();
}

void SortingOrder::UpdateSortingOrder() {
    m_renders.clear();
    m_render = nullptr;
    Apply();
}

void SortingOrder::Apply() {
    int base = 0;
    // The search starts at the parent so the object's own canvas is not its base: with 10 above
    // and 3 here the result stays 13, where reading its own 13 would give 16.
    velde::Transform* parent = transform()->parent();
    if (auto* canvas = parent ? parent->sceneObject()->GetComponentInParent<velde::ui::Canvas>(true) : nullptr)
        base = canvas->sortingOrder;
    const int order = base + m_sortingOrder;
    if (m_isUI) {
        auto* canvas = sceneObject()->GetComponent<velde::ui::Canvas>();
        if (!canvas) canvas = sceneObject()->AddComponent<velde::ui::Canvas>();
        canvas->overrideSorting = true;
        canvas->sortingOrder = order;
        return;
    }
    // The list is kept once filled; renderers added later are found only after UpdateSortingOrder
    // clears it.
    if (m_renders.empty()) {
        for (velde::Renderer* r : sceneObject()->GetComponentsInChildren<velde::Renderer>(true)) m_renders.emplace_back(r);
        if (!m_renders.empty()) m_render = m_renders.front();
    }
    for (auto& r : m_renders)
        if (r) r->sortingOrder = order;
}
