/*
 * Keeps a list of marked rect transforms and rebuilds each marked root once per batch, however
 * often it was marked. The first mark into an empty list adds a hook to the current engine's
 * AfterLateUpdate phase, and that hook runs RebuildMarked. Each rebuild places the rects, gathers
 * the controllers and runs them through both passes.
 */
#include "engine/ui/layout_rebuilder.h"

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velde::ui {

namespace {

struct Marked {
    std::vector<Ref<RectTransform>> roots;
};

Marked& marked() {
    static Marked m;
    return m;
}

// The controllers of the tree, the deepest first (children before their parents).
void Collect(Transform* t, std::vector<ILayoutController*>& out) {
    // An inactive object ends the walk here, so the controllers below it are left out as well.
    if (!t || !t->sceneObject()->activeInHierarchy()) return;
    for (Transform* child : t->children()) Collect(child, out);
    for (Behaviour* b : t->sceneObject()->GetComponents<Behaviour>())
        if (auto* c = dynamic_cast<ILayoutController*>(b); c && b->isActiveAndEnabled()) out.push_back(c);
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* layoutRoot) {
    if (!layoutRoot) return;
    layoutRoot->ForceUpdateRectTransforms();
    std::vector<ILayoutController*> controllers;
    Collect(layoutRoot->transform(), controllers);
    // Without controllers nothing was resized, so the second placing is skipped.
    if (controllers.empty()) return;
    for (ILayoutController* c : controllers) c->SetLayoutHorizontal();
    for (ILayoutController* c : controllers) c->SetLayoutVertical();
    layoutRoot->ForceUpdateRectTransforms();
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!rect) return;
    Marked& m = marked();
    for (const auto& r : m.roots)
        if (r.get() == rect) return;
    const bool first = m.roots.empty();
    m.roots.emplace_back(rect);
    // One hook per batch of marks, gone once it ran (so it never outlives its engine's frame).
    Engine* engine = Engine::Current();
    if (first && engine) {
        auto id = std::make_shared<int>(0);
        *id = engine->AddFrameHook(Engine::FramePhase::AfterLateUpdate, [engine, id] {
            RebuildMarked();
            engine->RemoveFrameHook(*id);
        });
    }
}

int LayoutRebuilder::RebuildMarked() {
    // The list is taken before any rebuild runs, so a controller that marks a rect meanwhile
    // starts a new batch instead of changing the vector being walked.
    auto roots = std::move(marked().roots);
    marked().roots.clear();
    int rebuilt = 0;
    for (auto& r : roots) {
        if (RectTransform* rt = r.get()) {
            ForceRebuildLayoutImmediate(rt);
            ++rebuilt;
        }
    }
    return rebuilt;
}

size_t LayoutRebuilder::markedCount() { return marked().roots.size(); }

}  // namespace velde::ui
