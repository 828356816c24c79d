#pragma once
// Layout: behaviours that size or place rect transforms (ILayoutController), and the rebuild
// that runs them.
//
// A rebuild walks an element and everything below it: first every rect transform is placed in
// its parent again (anchors, sizes), then the layout controllers run, the deepest first, the
// horizontal pass over the whole tree before the vertical one, and the rect transforms are
// placed once more with what the controllers set. MarkLayoutForRebuild queues an element for
// the rebuild every canvas gets before it is drawn; ForceRebuildLayoutImmediate does it now.

#include "engine/core/scene_object.h"

namespace velde::ui {

class RectTransform;

class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

class LayoutRebuilder {
public:
    static void ForceRebuildLayoutImmediate(RectTransform* layoutRoot);
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Rebuilds what was marked (the frame's pass); returns how many roots were rebuilt.
    static int RebuildMarked();
    static size_t markedCount();
};

}  // namespace velde::ui
