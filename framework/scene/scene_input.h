#pragma once
// What the world-touch behaviours take from the rest of the system: the layer indices the
// content project names, and the UI's view of the pointer.
//
// Layer names come from the "layers" record of the settings ({"8": "SceneObject", "9":
// "Ground", ...}), which the content project ships beside its other root records; they are
// applied when the scene bindings are registered and again whenever a name is asked for
// that no layer has yet.

#include <glm/glm.hpp>

#include <functional>
#include <string_view>

namespace Framework {

class SceneInput {
public:
    // The layer named so (the settings' "layers" record applied first if no layer has that
    // name yet); -1 when none.
    static int Layer(std::string_view name);
    // Names the layers of the settings' "layers" record; bad entries are logged and skipped.
    static void ApplyLayerSettings();

    // The UI's answers for the picker: whether the pointer is over a UI element, and how many
    // UI raycast targets lie under a screen point. Unless answers are set here, the current
    // event system gives them (none: both say no).
    using OverUi = std::function<bool(int pointerId)>;
    using UiHits = std::function<int(const glm::vec2&)>;
    static void SetUi(OverUi overUi, UiHits uiHits);
    // pointerId: a finger id, or -1 for the mouse.
    static bool PointerOverUi(int pointerId);
    static int UiHitCount(const glm::vec2& screen);
};

}  // namespace Framework
