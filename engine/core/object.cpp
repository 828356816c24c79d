#include "engine/core/object.h"

namespace velde {

namespace {
int32_t next_instance_id = 0;
}

Object::Object(std::string name)
    : instance_id_(++next_instance_id), name_(std::move(name)), liveness_(std::make_shared<Liveness>()) {}

Object::Object(const Object& other)
    : instance_id_(++next_instance_id), name_(other.name_), liveness_(std::make_shared<Liveness>()) {}

Object::~Object() { liveness_->alive = false; }

namespace detail {

RefRemap::RefRemap() : previous_(active_) { active_ = this; }

RefRemap::~RefRemap() {
    if (!finished_) active_ = previous_;
}

void RefRemap::Finish() {
    if (finished_) return;
    finished_ = true;
    active_ = previous_;
    for (auto& [ref, apply] : tracked_) apply(ref, *this);
    tracked_.clear();
}

}  // namespace detail

}  // namespace velde
