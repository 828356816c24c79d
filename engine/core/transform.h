#pragma once
// Transform: placement of a scene object and its place in the hierarchy. Every scene
// object has exactly one, made with the object and destroyed with it.

#include "engine/core/component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string_view>
#include <vector>

namespace velde {

// Euler angles in degrees applied z, then x, then y (the order content is authored in), and
// back (angles in 0..360).
glm::quat FromEulerDegrees(const glm::vec3& degrees);
glm::vec3 ToEulerDegrees(const glm::quat& q);

void DestroyImmediate(Object* object);

class Transform final : public Component {
public:
    const glm::vec3& localPosition() const { return local_position_; }
    const glm::quat& localRotation() const { return local_rotation_; }
    const glm::vec3& localScale() const { return local_scale_; }
    void SetLocalPosition(const glm::vec3& p) { local_position_ = p; }
    void SetLocalRotation(const glm::quat& r) { local_rotation_ = glm::normalize(r); }
    void SetLocalScale(const glm::vec3& s) { local_scale_ = s; }
    // Euler angles in degrees (x, y, z).
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // World placement.
    glm::vec3 position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat rotation() const;
    void SetRotation(const glm::quat& r);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    // World scale, exact without rotated non-uniform scaling in the parents.
    glm::vec3 lossyScale() const;
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& r);

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
    void Translate(const glm::vec3& delta, bool worldSpace = false);
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Keeps the world placement unless worldPositionStays is false. Refuses (with an
    // error line) to make an object its own ancestor.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;  // null when out of range
    const std::vector<Transform*>& children() const { return children_; }
    // Descendant by "a/b/c" path of child names, inactive children included.
    Transform* Find(std::string_view path) const;
    Transform* root() const;
    bool IsChildOf(const Transform* ancestor) const;  // true for itself too
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();

    std::unique_ptr<Component> Clone() const override { return nullptr; }

private:
    friend class SceneObject;
    friend void DestroyImmediate(Object*);
    Transform() = default;

    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 local_scale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace velde
