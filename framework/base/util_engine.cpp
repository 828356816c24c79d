// The Util operations that reach the engine: preferences, scene objects, rotations, quit,
// and the current App.
#include "framework/base/services.h"
#include "framework/base/util.h"

#include "engine/core/application.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/scene_object.h"

#include <glm/gtc/quaternion.hpp>

namespace Framework {

void Util::PrefsSetInt(const std::string& key, int value) { velde::PreferenceStore::SetInt(key, value); }
int Util::PrefsGetInt(const std::string& key, int defaultValue) {
    return velde::PreferenceStore::GetInt(key, defaultValue);
}
void Util::PrefsSetString(const std::string& key, const std::string& value) {
    velde::PreferenceStore::SetString(key, value);
}
std::string Util::PrefsGetString(const std::string& key, const std::string& defaultValue) {
    return velde::PreferenceStore::GetString(key, defaultValue);
}
void Util::PrefsSetFloat(const std::string& key, float value) { velde::PreferenceStore::SetFloat(key, value); }
float Util::PrefsGetFloat(const std::string& key, float defaultValue) {
    return velde::PreferenceStore::GetFloat(key, defaultValue);
}
void Util::PrefsDeleteAll() { velde::PreferenceStore::DeleteAll(); }
void Util::PrefsDeleteKey(const std::string& key) { velde::PreferenceStore::DeleteKey(key); }
bool Util::PrefsHasKey(const std::string& key) { return velde::PreferenceStore::HasKey(key); }
void Util::PrefsSave() { velde::PreferenceStore::Save(); }

namespace {

// Sets obj first, then walks its children depth first with the layer number that SetLayer has
// already looked up, so the name is resolved once per call. obj must not be null here; SetLayer
// filters that out.
void ApplyLayer(velde::SceneObject* obj, int layer, bool recursively) {
    obj->SetLayer(layer);
    if (!recursively) return;
    velde::Transform* t = obj->transform();
    for (int i = 0; i < t->childCount(); ++i) ApplyLayer(t->GetChild(i)->sceneObject(), layer, true);
}

}  // namespace

void Util::SetLayer(velde::SceneObject* obj, const std::string& layerName, bool recursively) {
    if (!obj) return;
    int layer = velde::LayerMask::NameToLayer(layerName);
    // A negative number means the name is unknown. Stopping before the walk leaves the whole
    // subtree on its old layers.
    if (layer < 0) {
        velde::Log::Warning("Util.SetLayer: unknown layer \"{0}\"", layerName);
        return;
    }
    ApplyLayer(obj, layer, recursively);
}

velde::Transform* Util::FindChild(velde::Transform* parent, const std::string& childName, bool recursively) {
    if (!parent) return nullptr;
    // This level is tried before any deeper one, but the recursion below finishes one child's
    // whole subtree before it looks at the next. With A/Panel/Icon and B/Icon under parent, a
    // recursive search for "Icon" returns the one below A, although B's lies nearer.
    if (velde::Transform* hit = parent->Find(childName)) return hit;
    if (!recursively) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i)
        if (velde::Transform* hit = FindChild(parent->GetChild(i), childName, true)) return hit;
    return nullptr;
}

glm::quat Util::QuaternionEuler(float x, float y, float z) {
    constexpr float kDegToRad = 0.017453292f;
    // Applied z, then x, then y, the engine's Euler order.
    glm::quat qx = glm::angleAxis(x * kDegToRad, glm::vec3(1, 0, 0));
    glm::quat qy = glm::angleAxis(y * kDegToRad, glm::vec3(0, 1, 0));
    glm::quat qz = glm::angleAxis(z * kDegToRad, glm::vec3(0, 0, 1));
    // A quaternion product acts on a vector from right to left, so the factors can't be swapped.
    // For (90, 90, 0) the forward vector (0, 0, 1) goes to (0, -1, 0) by x and stays there under
    // y; with y first it would end at (1, 0, 0).
    return qy * qx * qz;
}

glm::quat Util::QuaternionAngleAxis(float angle, float x, float y, float z) {
    glm::vec3 axis(x, y, z);
    float length = glm::length(axis);
    // A zero axis has no direction, and dividing by its length would fill the quaternion with NaN,
    // so the result is the identity (w = 1). Other axes may have any length: (0, 0, 2) becomes (0,
    // 0, 1).
    if (length <= 0.0f) return glm::quat(1, 0, 0, 0);
    return glm::angleAxis(glm::radians(angle), axis / length);
}

void Util::ApplicationQuit() { velde::Application::Quit(); }

void Util::AppReInitGame(bool needCheckPreHotUpdate) {
    if (AppRoot* app = Services::Current().app()) app->ReInitGame(needCheckPreHotUpdate);
}

bool Util::GetNeedCheckPreHotUpdate() {
    AppRoot* app = Services::Current().app();
    // app() reads as null once the root's object is gone, so it is fetched on each call and not
    // kept.
    return app ? app->GetNeedCheckPreHotUpdate() : false;
}

}  // namespace Framework
