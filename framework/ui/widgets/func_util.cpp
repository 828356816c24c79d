/*
 * Stateless helpers that do a little arithmetic or checking and leave the rest to the engine or
 * the Android SDK manager. The two particle functions share one traversal that takes the change as
 * a callable, and the two space checks share one byte query. The interpolations clamp t first, so
 * a value outside the range lands on an end point.
 */
#include "framework/ui/widgets/func_util.h"

#include "engine/core/scene_object.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/ui/layout_rebuilder.h"
#include "engine/ui/rect_transform.h"
#include "framework/platform/android_sdk_mgr.h"

#include <algorithm>

namespace GameProject {

namespace {

float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

template <typename F>
void ForEachParticleRenderer(velde::SceneObject* go, F&& apply) {
    // The Ref tests false for a destroyed object as well as for null, which a plain pointer test
    // would miss.
    if (!velde::Ref<velde::SceneObject>(go)) return;
    for (velde::ParticleSystem* ps : go->GetComponentsInChildren<velde::ParticleSystem>())
        if (auto* r = ps->sceneObject()->GetComponent<velde::ParticleSystemRenderer>()) apply(*r);
}

int64_t FreeBytes(bool external) {
    AndroidSdkMgr* sdk = AndroidSdkMgr::Instance();
    // Without the SDK manager the free space counts as 0, so a request for 1 MB or more fails
    // while one for 0 passes.
    if (!sdk) return 0;
    return external ? sdk->GetFreeSdSpace() : sdk->GetFreeRomSpace();
}

}  // namespace

glm::vec2 FuncUtil::LerpVector2(float x1, float y1, float x2, float y2, float tValue) {
    const float t = Clamp01(tValue);
    return glm::vec2(x1, y1) + (glm::vec2(x2, y2) - glm::vec2(x1, y1)) * t;
}

glm::vec3 FuncUtil::LerpVector3(float x1, float y1, float z1, float x2, float y2, float z2, float tValue) {
    const float t = Clamp01(tValue);
    return glm::vec3(x1, y1, z1) + (glm::vec3(x2, y2, z2) - glm::vec3(x1, y1, z1)) * t;
}

glm::vec4 FuncUtil::LerpVector4(float x1, float y1, float z1, float w1, float x2, float y2, float z2, float w2,
                                float tValue) {
    const float t = Clamp01(tValue);
    const glm::vec4 a(x1, y1, z1, w1), b(x2, y2, z2, w2);
    return a + (b - a) * t;
}

void FuncUtil::SetParticleSystemsOrderInLayer(velde::SceneObject* effectGo, int orderInlayer) {
    ForEachParticleRenderer(effectGo, [&](velde::Renderer& r) { r.sortingOrder = orderInlayer; });
}

// Shifts each renderer from its current value, so orders 1 and 3 with offset 10 become 11 and 13;
// calling it again shifts them again.
void FuncUtil::IncParticleSystemsOrderInLayer(velde::SceneObject* effectGo, int offsetOrderInlayer) {
    ForEachParticleRenderer(effectGo, [&](velde::Renderer& r) { r.sortingOrder += offsetOrderInlayer; });
}

void FuncUtil::SetMeshOrderInLayer(velde::SceneObject* meshGo, int orderInlayer) {
    if (!velde::Ref<velde::SceneObject>(meshGo)) return;
    for (velde::MeshRenderer* r : meshGo->GetComponentsInChildren<velde::MeshRenderer>()) r->sortingOrder = orderInlayer;
}

// The product is 64-bit: 4096 MB is 4294967296 bytes, more than a 32-bit int holds.
bool FuncUtil::CheckEnoughFreeRomSpaceMB(int value) { return FreeBytes(false) >= int64_t(value) * _mbValue; }

bool FuncUtil::CheckEnoughFreeSDSpaceMB(int value) { return FreeBytes(true) >= int64_t(value) * _mbValue; }

void FuncUtil::ForceUpdateRectTransform(velde::ui::RectTransform* rect) {
    if (!velde::Ref<velde::ui::RectTransform>(rect)) return;
    velde::ui::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}

}  // namespace GameProject
