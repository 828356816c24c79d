// Screen adaptation for the scripts: the safe area shared by every panel, and each panel's
// anchors.
//
//   SafeAreaAdapter.ANCHOR_MIN = Vector2(0.05, 0)   -- every panel moves in the next frame
#include "framework/ui/screen_adapt_lua.h"

#include "framework/ui/screen_adapt.h"
#include "lua/binding.h"

namespace Framework {

void RegisterScreenAdaptBindings(velde::lua::State& state) {
    using velde::lua::Class;
    // Makes the component types and their stored fields known to the engine's registry; the
    // classes below only describe them to the scripts.
    RegisterScreenAdaptComponents();
    // Only getters are bound: a size changed from outside would make CanvasAdapter::Update adapt
    // again.
    Class<CanvasAdapter>(state, "CanvasAdapter")
        .Base<velde::Behaviour>()
        .Property("sWidth", [](const CanvasAdapter& a) { return a.sWidth; })
        .Property("sHeight", [](const CanvasAdapter& a) { return a.sHeight; });
    // The static pair is what moves panels. Writing anchorMin or anchorMax on one panel only
    // changes its record of what was applied; its next Update sees the difference and puts the
    // shared values back.
    Class<SafeAreaAdapter>(state, "SafeAreaAdapter")
        .Base<velde::Behaviour>()
        .StaticProperty("ANCHOR_MIN", [] { return SafeAreaAdapter::ANCHOR_MIN; },
                        [](glm::vec2 v) { SafeAreaAdapter::ANCHOR_MIN = v; })
        .StaticProperty("ANCHOR_MAX", [] { return SafeAreaAdapter::ANCHOR_MAX; },
                        [](glm::vec2 v) { SafeAreaAdapter::ANCHOR_MAX = v; })
        .Property("anchorMin", [](const SafeAreaAdapter& a) { return a.anchorMin; },
                  [](SafeAreaAdapter& a, glm::vec2 v) { a.anchorMin = v; })
        .Property("anchorMax", [](const SafeAreaAdapter& a) { return a.anchorMax; },
                  [](SafeAreaAdapter& a, glm::vec2 v) { a.anchorMax = v; })
        .Method("Dispose", &SafeAreaAdapter::Dispose);
    // No members of their own are bound for these two, so their fields come from scene data.
    Class<BgAdapter>(state, "BgAdapter").Base<velde::Behaviour>();
    Class<HalfScreenAdpater>(state, "HalfScreenAdpater").Base<velde::Behaviour>();
}

}  // namespace Framework
