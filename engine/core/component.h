#pragma once
// Component: something attached to a scene object (a transform, a behaviour, ...).
//
// Instantiation copies components through Clone(). AddComponent<T>() equips each
// component with a copier that uses T's copy constructor, so a copyable component type
// needs nothing more; a type that cannot be copied that way overrides Clone().

#include "engine/core/object.h"

#include <memory>
#include <string_view>
#include <vector>

namespace velde {

class SceneObject;
class Transform;
void DestroyImmediate(Object* object);
void Destroy(Object* object);

class Component : public Object {
public:
    SceneObject* sceneObject() const { return owner_; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // Shortcuts to the owner's lookups (defined in scene_object.h).
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent(bool includeInactive = false) const;

    // A detached copy for instantiation, or null when this component cannot be copied.
    virtual std::unique_ptr<Component> Clone() const;

protected:
    Component() = default;
    Component(const Component& other);

private:
    friend class SceneObject;
    friend class Behaviour;
    friend void DestroyImmediate(Object*);
    friend void Destroy(Object*);
    void Kill() { MarkDestroyed(); }
    using Copier = std::unique_ptr<Component> (*)(const Component&);

    SceneObject* owner_ = nullptr;
    Copier copier_ = nullptr;
    bool destroying_ = false;
    bool destroy_queued_ = false;
};

}  // namespace velde
