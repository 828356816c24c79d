/*
 * Drives a line renderer from a list of transforms and scrolls its texture, and gives scripts
 * simple setters for an object's transform, sorting and layer. Awake finds or adds the renderer,
 * sizes the line to followList and prepares the property block; Update then advances the scroll on
 * a timer and copies moved transforms into the line's points. The last function registers these
 * behaviours and the camera-facing ones, with the fields scene data may fill.
 */
#include "framework/scene/line_renderer_player.h"

#include "engine/content/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "framework/base/util.h"
#include "framework/scene/camera_facing.h"

void LineRendererPlayer::Awake() {
    _renderer = GetComponent<velde::LineRenderer>();
    if (!_renderer) _renderer = sceneObject()->AddComponent<velde::LineRenderer>();
    velde::LineRenderer* line = _renderer.get();
    if (line && !followList.empty()) {
        // The count is set before any point is written, so that every index from 0 to
        // followList.size() - 1 exists.
        line->SetPositionCount(int(followList.size()));
        for (size_t i = 0; i < followList.size(); ++i)
            if (velde::Transform* t = followList[i].get()) line->SetPosition(int(i), t->position());
    }
    materialBlock = std::make_unique<velde::MaterialPropertyBlock>();
    if (line) line->GetPropertyBlock(*materialBlock);
    mainTexProperty = velde::Shader::PropertyToID(propertyName);
}

void LineRendererPlayer::Update() {
    velde::LineRenderer* line = _renderer.get();
    // Clearing isPlaying halts both the scrolling and the following of transforms.
    if (!isPlaying || !line) return;
    timer += float(velde::Time::deltaTime());
    if (timer >= frequency) {
        // The timer restarts from 0 and drops any overshoot, so a frame scrolls by one step at
        // most. With frequency 0.03 and frames of 0.02 s, the step comes at 0.04, on every second
        // frame.
        timer = 0;
        tilingAndOffset += moveSpeed;
        if (materialBlock) {
            materialBlock->SetVector(propertyName, tilingAndOffset);
            line->SetPropertyBlock(*materialBlock);
        }
    }
    // Bounded by both sizes: entries added to followList after Awake get no point unless the
    // line's own count is raised too.
    for (size_t i = 0; i < followList.size() && int(i) < line->positionCount(); ++i) {
        velde::Transform* t = followList[i].get();
        // A point whose transform is gone stays where it last was.
        if (!t) continue;
        const glm::vec3 p = t->position(), d = p - line->GetPosition(int(i));
        // The squared distance is compared, so 1e-10 means a move of 1e-5 units; smaller moves
        // leave the line untouched.
        if (glm::dot(d, d) >= 1e-10f) line->SetPosition(int(i), p);
    }
}

void LineRendererPlayer::OnDestroy() {
    _renderer.reset();
    materialBlock.reset();
    followList.clear();
}

namespace Framework::Objects {

void ObjectBehaviour::SetPosition(float x, float y, float z) { transform()->SetLocalPosition({x, y, z}); }
void ObjectBehaviour::SetRotation(float x, float y, float z) { transform()->SetLocalEulerAngles({x, y, z}); }
void ObjectBehaviour::SetScale(float x, float y, float z) { transform()->SetLocalScale({x, y, z}); }

void ObjectBehaviour::SetSorting(int32_t order) {
    auto* group = GetComponent<velde::SortingGroup>();
    if (!group) group = sceneObject()->AddComponent<velde::SortingGroup>();
    if (group) group->sortingOrder = order;
}

// Reading the order also attaches a sorting group when there is none, so this getter can change
// the object.
int32_t ObjectBehaviour::GetSorting() {
    auto* group = GetComponent<velde::SortingGroup>();
    if (!group) group = sceneObject()->AddComponent<velde::SortingGroup>();
    return group ? group->sortingOrder : 0;
}

void ObjectBehaviour::SetLayer(const std::string& layerName, bool recursively) {
    Util::SetLayer(sceneObject(), layerName, recursively);
}

}  // namespace Framework::Objects

void RegisterSceneRenderComponents() {
    using velde::ComponentRegistry;
    ComponentRegistry::Register<Billboard>("Billboard").Field("followScale", &Billboard::followScale);
    ComponentRegistry::Register<FaceCamera>("FaceCamera");
    using L = LineRendererPlayer;
    ComponentRegistry::Register<L>("LineRendererPlayer")
        .Field("propertyName", &L::propertyName)
        .Field("frequency", &L::frequency)
        .Field("tilingAndOffset", &L::tilingAndOffset)
        .Field("moveSpeed", &L::moveSpeed)
        .Field("isPlaying", &L::isPlaying)
        .Field("followList", &L::followList);
    ComponentRegistry::Register<Framework::Objects::ObjectBehaviour>("ObjectBehaviour");
}
