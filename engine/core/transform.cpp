/*
 * Keeps each object's place as local position, rotation and scale, and derives world values by
 * walking up the parent_ links at each call. World setters do the reverse, turning a world value
 * into a local one through the parent. Since no world value is cached here, a change to a parent
 * shows in its descendants at their next read. SetParent and SetSiblingIndex edit the hierarchy
 * and must keep parent_, the children_ lists and the scene's root list in step.
 */
#include "engine/core/transform.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>

namespace velde {

namespace {

// A zero divisor gives 0 on that axis, so a parent scaled flat does not put infinity or NaN into a
// child's scale.
glm::vec3 SafeDivide(const glm::vec3& a, const glm::vec3& b) {
    auto div = [](float x, float y) { return y == 0.0f ? 0.0f : x / y; };
    return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}

}  // namespace

glm::quat FromEulerDegrees(const glm::vec3& degrees) {
    // Applied z, then x, then y (roll, pitch, yaw), as game content expects.
    const glm::vec3 r = glm::radians(degrees);
    // A quaternion product acts from right to left, so the rightmost factor, z, turns first.
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 ToEulerDegrees(const glm::quat& q) {
    // Inverse of FromEulerDegrees (y-x-z order); angles in 0..360.
    const glm::mat3 m = glm::mat3_cast(q);
    // Matrices are indexed by column, then row, and m[2][1] is -sin(x). Rounding can push it just
    // past 1, where asin would return NaN, hence the clamp.
    const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Within about 0.8 degrees of straight up or down, y and z turn about the same axis and
        // cannot be told apart. Z is set to 0 and y takes the whole turn: (90, 30, 10) reads back
        // as (90, 20, 0), which is the same rotation.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        d[i] = std::fmod(d[i], 360.0f);
        // Negative angles move up by a full turn, so a pitch of -30 reads as 330.
        if (d[i] < 0) d[i] += 360.0f;
    }
    return d;
}

glm::vec3 Transform::localEulerAngles() const { return ToEulerDegrees(local_rotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) { local_rotation_ = FromEulerDegrees(degrees); }

// A point is scaled, then rotated, then moved, and the parent's matrix is applied last. With a
// parent at the origin scaled by 2, a local position of (1, 0, 0) lands at (2, 0, 0). Each call
// costs one step per ancestor.
glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 local = glm::translate(glm::mat4(1.0f), local_position_) * glm::mat4_cast(local_rotation_) *
                      glm::scale(glm::mat4(1.0f), local_scale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// Needs a nonzero scale on each axis all the way up, since a flattened matrix has no inverse.
// SetPosition under a parent depends on this too.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::SetPosition(const glm::vec3& p) {
    local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

glm::quat Transform::rotation() const {
    // Built from rotations rather than from the matrix, so scale cannot distort it; normalizing
    // keeps rounding errors from growing along the chain.
    return parent_ ? glm::normalize(parent_->rotation() * local_rotation_) : local_rotation_;
}

void Transform::SetRotation(const glm::quat& r) {
    // World rotation is parent times local, so the parent's inverse goes on the left to solve for
    // local.
    local_rotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * r) : glm::normalize(r);
}

glm::vec3 Transform::eulerAngles() const { return ToEulerDegrees(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(FromEulerDegrees(degrees)); }

// Multiplies axis by axis and ignores rotation, so it is only approximate when a rotated object
// sits under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * local_scale_ : local_scale_; }

void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
    SetPosition(p);
    SetRotation(r);
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

// Directions are turned but neither moved nor scaled, so their length is kept, unlike with
// TransformPoint.
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, bool worldSpace) {
    const glm::quat q = FromEulerDegrees(eulerDegrees);
    // Multiplying on the left turns about the world axes; on the right it turns about the object's
    // own axes, which needs no parent.
    if (worldSpace)
        SetRotation(q * rotation());
    else
        local_rotation_ = glm::normalize(local_rotation_ * q);
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    const glm::vec3 dir = target - position();
    // A target at almost the same place gives no direction, and normalizing it would produce NaN,
    // so the rotation is kept.
    if (glm::length(dir) < 1e-6f) return;
    // The left-handed form points the local +z axis at the target.
    SetRotation(glm::quatLookAtLH(glm::normalize(dir), worldUp));
}

Transform* Transform::GetChild(int index) const {
    return index >= 0 && index < childCount() ? children_[index] : nullptr;
}

// Walks direct children level by level. The first child with a matching name is taken and later
// siblings of that name are not tried. Empty parts are skipped, so "arm//hand" equals "arm/hand",
// and a path with no names gives null rather than this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const auto cut = path.find('/');
        const std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
        if (part.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* child : at->children_)
            if (child->sceneObject()->name() == part) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return at == this ? nullptr : const_cast<Transform*>(at);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

// Counts the transform as a child of itself, which is how SetParent also refuses an object as its
// own parent. A null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    SceneObject* o = sceneObject();
    const auto roots = o->scene()->GetRootSceneObjects();
    auto it = std::find(roots.begin(), roots.end(), o);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
    auto move = [&](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return;
        list.erase(it);
        // The index counts positions after removal. In A, B, C, moving A to 1 leaves B, C and
        // inserts between them, giving B, A, C; an index of 5 is clamped to 2 and gives B, C, A.
        const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
        list.insert(list.begin() + clamped, item);
    };
    if (parent_)
        move(parent_->children_, this);
    else
        move(sceneObject()->scene()->roots_, sceneObject());
    detail::TouchHierarchy();
}

// Relies on the clamp in SetSiblingIndex to turn a huge index into the last place.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

void Transform::DetachChildren() {
    // Works on a copy because each SetParent call erases the child from children_.
    auto children = children_;
    for (Transform* child : children) child->SetParent(nullptr, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    SceneObject* me = sceneObject();
    if (me->destroying_ || (parent && parent->sceneObject()->destroying_)) {
        Log::Error("SetParent of '{0}' refused: an object being destroyed cannot change parents", me->name());
        return;
    }
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent of '{0}' refused: '{1}' is one of its descendants", me->name(),
                   parent->sceneObject()->name());
        return;
    }
    // World values must be read before parent_ changes, because they are all computed through it.
    const glm::vec3 worldPosition = position();
    const glm::quat worldRotation = rotation();
    const glm::vec3 worldScale = lossyScale();

    // An object is listed either under its parent or among its scene's roots, so the old entry
    // goes before the new one is added.
    if (parent_) {
        std::erase(parent_->children_, this);
    } else if (me->scene_) {
        me->scene_->RemoveRoot(me);
    }
    parent_ = parent;
    detail::TouchHierarchy();
    if (parent) {
        parent->children_.push_back(this);
        Scene* scene = parent->sceneObject()->scene_;
        if (scene != me->scene_) me->SetScene(scene);
    } else {
        // A former child becomes a root of its scene (the active one for templates made live).
        me->scene_->AddRoot(me);
    }
    // When false, the local values stay and the object moves along with its new parent instead.
    // When true, they are recomputed: a world scale of 2 under a parent scaled by 4 becomes a
    // local scale of 0.5.
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        local_scale_ = parent ? SafeDivide(worldScale, parent->lossyScale()) : worldScale;
    }
    detail::BusyScope busy(detail::CurrentState());
    // Comes last, so the object already has its new parent, scene and placement when its active
    // state is refreshed.
    me->RefreshActive();
}

}  // namespace velde
