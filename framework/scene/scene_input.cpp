/*
 * Maps layer names to indices and answers whether the pointer touches the UI. Layer lookups fall
 * back on the settings record when a name is unknown. The UI questions go first to the functions
 * installed by SetUi, which are kept in function-local statics, and otherwise to the current event
 * system.
 */
#include "framework/scene/scene_input.h"

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/ui/event_system.h"

#include <charconv>
#include <string>

namespace Framework {

namespace {

SceneInput::OverUi& OverUiFn() {
    static SceneInput::OverUi fn;
    return fn;
}
SceneInput::UiHits& UiHitsFn() {
    static SceneInput::UiHits fn;
    return fn;
}

}  // namespace

void SceneInput::ApplyLayerSettings() {
    const auto* layers = velde::Settings::Current().Find("layers");
    if (!layers) return;
    if (!layers->is_object()) {
        velde::Log::Warning("Settings: layers should be an object of layer numbers and names");
        return;
    }
    for (const auto& [key, value] : layers->items()) {
        int index = -1;
        auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be a number: "8" passes, while "8a" parses as 8 but stops before the
        // end and is rejected. The range check keeps the index below kLayerCount.
        if (ec != std::errc() || ptr != key.data() + key.size() || index < 0 || index >= velde::kLayerCount ||
            !value.is_string()) {
            velde::Log::Warning("Settings: layers.{0} is not a layer number with a name", key);
            continue;
        }
        velde::LayerMask::SetLayerName(index, value.get<std::string>());
    }
}

int SceneInput::Layer(std::string_view name) {
    int layer = velde::LayerMask::NameToLayer(name);
    if (layer >= 0) return layer;
    // A name that stays unknown costs another pass over the settings at each call.
    ApplyLayerSettings();
    return velde::LayerMask::NameToLayer(name);
}

void SceneInput::SetUi(OverUi overUi, UiHits uiHits) {
    // Passing an empty function brings the event system's answer back, since the stored function
    // is tested before it is called.
    OverUiFn() = std::move(overUi);
    UiHitsFn() = std::move(uiHits);
}

bool SceneInput::PointerOverUi(int pointerId) {
    if (OverUiFn()) return OverUiFn()(pointerId);
    const velde::ui::EventSystem* events = velde::ui::EventSystem::current();
    return events && events->IsPointerOverGameObject(pointerId);
}

int SceneInput::UiHitCount(const glm::vec2& screen) {
    if (UiHitsFn()) return UiHitsFn()(screen);
    velde::ui::EventSystem* events = velde::ui::EventSystem::current();
    if (!events) return 0;
    velde::ui::PointerEventData pointer;
    pointer.position = screen;
    std::vector<velde::ui::RaycastResult> hits;
    events->RaycastAll(pointer, hits);
    return static_cast<int>(hits.size());
}

}  // namespace Framework
