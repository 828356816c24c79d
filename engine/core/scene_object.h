#pragma once
// SceneObject: a named node of a scene with a transform and components.
//
// A scene owns its root objects; an object owns its components and children. An object
// is active in the hierarchy when it, its ancestors and its scene are active/loaded.
// Detached objects (CreateDetached) are templates: kept outside every loaded scene, never
// active, their behaviours never awake; Instantiate makes live copies of them.

#include "engine/core/behaviour.h"
#include "engine/core/component.h"
#include "engine/core/destroy.h"
#include "engine/core/instantiate.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class Scene;

namespace detail {
struct Lifecycle;
struct CopyTree;
struct SceneLoader;
}

class SceneObject final : public Object {
public:
    // A new object in the active scene, or under parent (in the parent's scene).
    static SceneObject* Create(std::string name = "New Object", Transform* parent = nullptr);
    // A template object, outside every loaded scene; destroy it with DestroyImmediate.
    static SceneObject* CreateDetached(std::string name = "New Object");

    // An active object by name in any loaded scene (kept objects included); a name with
    // '/' is a path ("/Root/Child" from a root, "Parent/Child" from any object named so).
    static SceneObject* Find(std::string_view name);
    static SceneObject* FindWithTag(std::string_view tag);
    static std::vector<SceneObject*> FindSceneObjectsWithTag(std::string_view tag);

    bool activeSelf() const { return active_self_; }
    bool activeInHierarchy() const { return active_in_hierarchy_; }
    void SetActive(bool active);

    int layer() const { return layer_; }
    void SetLayer(int layer);
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    Transform* transform() const { return transform_; }
    Scene* scene() const { return scene_; }
    bool isDetached() const;

    // Moves whenever the shape of the hierarchy may have changed: objects made, destroyed,
    // re-parented, reordered or (de)activated, scene roots added or removed, components added
    // or destroyed, behaviours enabled or disabled. Walks that keep what they found compare it;
    // placement (positions, rotations, scales) and plain fields leave it alone.
    static uint64_t hierarchyVersion();

    // Adds a component; Awake and OnEnable run at once on an active object. Returns null
    // if the component destroyed itself (or its object) in those hooks, or when the object
    // is being destroyed.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);

    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    // Self first, then descendants depth first; inactive objects only when asked.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Self first, then ancestors.
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

    int componentCount() const { return static_cast<int>(components_.size()); }
    Component* GetComponentAt(int index) const;

    ~SceneObject() override;

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend class SceneManager;
    friend class Behaviour;
    friend void DestroyImmediate(Object*);
    friend void Destroy(Object*);
    friend SceneObject* Instantiate(const SceneObject&, Transform*, bool);
    friend SceneObject* Instantiate(const SceneObject&, const glm::vec3&, const glm::quat&, Transform*);
    friend void DontDestroyOnLoad(SceneObject*);
    friend struct detail::Lifecycle;
    friend struct detail::CopyTree;
    friend struct detail::SceneLoader;

    SceneObject(std::string name, Scene* scene);

    template <typename T>
    static std::unique_ptr<Component> CopyAs(const Component& c) {
        return std::make_unique<T>(static_cast<const T&>(c));
    }
    Component* Attach(std::unique_ptr<Component> component, bool runLifecycle);
    // Awake (once) and OnEnable of a behaviour whose object is active in the hierarchy.
    static void WakeBehaviour(Behaviour* b);
    // OnDisable of a behaviour that was active and enabled.
    static void SleepBehaviour(Behaviour* b);
    void RefreshActive();
    void SetScene(Scene* scene);
    void MarkTreeDestroyed();

    // Calls visit on each T in the subtree until it returns false; false when stopped.
    template <typename T, typename Visit>
    bool VisitDown(bool includeInactive, Visit& visit) const;

    std::vector<std::unique_ptr<Component>> components_;
    Transform* transform_ = nullptr;
    Scene* scene_ = nullptr;
    std::string tag_ = kUntaggedTag;
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    bool destroying_ = false;
    bool destroy_queued_ = false;
};

template <typename T, typename... Args>
T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::derived_from<T, Component>, "AddComponent needs a Component type");
    static_assert(!std::same_as<T, Transform>, "every scene object already has its Transform");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    if constexpr (std::is_copy_constructible_v<T>) component->copier_ = &SceneObject::CopyAs<T>;
    if constexpr (std::derived_from<T, Behaviour>) component->frame_hooks_ = Behaviour::FrameHooksOf<T>();
    return static_cast<T*>(Attach(std::move(component), true));
}

template <typename T>
T* SceneObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> found;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    return found;
}

template <typename T, typename Visit>
bool SceneObject::VisitDown(bool includeInactive, Visit& visit) const {
    if (!includeInactive && !active_in_hierarchy_) return true;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()))
            if (!visit(t)) return false;
    for (Transform* child : transform_->children())
        if (!child->sceneObject()->VisitDown<T>(includeInactive, visit)) return false;
    return true;
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    auto first = [&](T* t) {
        found = t;
        return false;
    };
    VisitDown<T>(includeInactive, first);
    return found;
}

template <typename T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> found;
    auto all = [&](T* t) {
        found.push_back(t);
        return true;
    };
    VisitDown<T>(includeInactive, all);
    return found;
}

template <typename T>
T* SceneObject::GetComponentInParent(bool includeInactive) const {
    for (const SceneObject* o = this; o; o = o->transform_->parent() ? o->transform_->parent()->sceneObject() : nullptr) {
        if (!includeInactive && !o->active_in_hierarchy_) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> SceneObject::GetComponentsInParent(bool includeInactive) const {
    std::vector<T*> found;
    for (const SceneObject* o = this; o; o = o->transform_->parent() ? o->transform_->parent()->sceneObject() : nullptr) {
        if (!includeInactive && !o->active_in_hierarchy_) continue;
        for (T* t : o->GetComponents<T>()) found.push_back(t);
    }
    return found;
}

template <typename T>
T* Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}
template <typename T>
std::vector<T*> Component::GetComponents() const {
    return owner_ ? owner_->GetComponents<T>() : std::vector<T*>{};
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_ ? owner_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return owner_ ? owner_->GetComponentInParent<T>(includeInactive) : nullptr;
}

}  // namespace velde
