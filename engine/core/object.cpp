/*
 * Gives engine objects their ids and liveness records, and re-points Refs after a tree has been
 * copied. A RefRemap becomes the active one on construction and gathers object pairs and Refs
 * during the copy; Finish then sorts the pairs and re-points the Refs.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <functional>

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

namespace {
bool ByOriginal(const std::pair<const Object*, Object*>& entry, const Object* key) {
    return std::less<const Object*>()(entry.first, key);
}
}  // namespace

RefRemap::RefRemap() : previous_(active_) { active_ = this; }

RefRemap::~RefRemap() {
    // Finish has already restored the previous remap; doing so again could displace one activated
    // since.
    if (!finished_) active_ = previous_;
}

void RefRemap::Finish() {
    if (finished_) return;
    finished_ = true;
    active_ = previous_;
    if (tracked_.empty()) return;
    // Find is a binary search, so the pairs must be in order before the first Ref is re-pointed.
    std::sort(copies_.begin(), copies_.end(), [](const auto& a, const auto& b) { return ByOriginal(a, b.first); });
    for (auto& [ref, apply] : tracked_) apply(ref, *this);
    tracked_.clear();
}

Object* RefRemap::Find(const Object* original) const {
    auto it = std::lower_bound(copies_.begin(), copies_.end(), original, ByOriginal);
    return it != copies_.end() && it->first == original ? it->second : nullptr;
}

}  // namespace detail

}  // namespace velde
