/*
 * Answers transform and tag queries through the owning object and copies components through a
 * stored function pointer.
 */
#include "engine/core/component.h"

#include "engine/core/scene_object.h"

namespace velde {

// Owner and destruction flags keep their defaults, so a copy starts detached and unqueued.
Component::Component(const Component& other) : Object(other), copier_(other.copier_) {}

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

const std::string& Component::tag() const {
    static const std::string untagged = kUntaggedTag;
    return owner_ ? owner_->tag() : untagged;
}

bool Component::CompareTag(std::string_view tag) const { return this->tag() == tag; }

std::unique_ptr<Component> Component::Clone() const { return copier_ ? copier_(*this) : nullptr; }

}  // namespace velde
