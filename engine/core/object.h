#pragma once
// Engine object identity and liveness.
//
// Every engine object has an int32 instance id and a shared liveness record. The
// framework and the binding layer hold engine objects through velde::Ref<T>, which
// reads as empty once the object is destroyed ("null or destroyed").

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velde {

// Shared between an object and every weak reference to it; flipped to false when
// the object is destroyed, before its memory goes away.
struct Liveness {
    bool alive = true;
};

class Object {
public:
    explicit Object(std::string name = {});
    virtual ~Object();

    Object& operator=(const Object&) = delete;

    int32_t GetInstanceID() const { return instance_id_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    bool alive() const { return liveness_->alive; }
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }

protected:
    // A copy is a new object: a fresh instance id and liveness, the same name. Instantiation
    // copies components this way; nothing else copies objects.
    Object(const Object& other);

    // Marks the object destroyed without freeing it (owners free it afterwards).
    void MarkDestroyed() { liveness_->alive = false; }

private:
    int32_t instance_id_;
    std::string name_;
    std::shared_ptr<Liveness> liveness_;
};

namespace detail {

// Active while Instantiate copies a tree. Every Ref copied or moved meanwhile is noted,
// and once the copy is complete, those that name an object of the original tree are
// re-pointed to its copy, so a copied behaviour refers to its own children, not to the
// template's. (Raw pointers cannot be followed this way: keep such links in a Ref.)
class RefRemap {
public:
    using Apply = void (*)(void* ref, const RefRemap& remap);

    RefRemap();
    ~RefRemap();
    RefRemap(const RefRemap&) = delete;
    RefRemap& operator=(const RefRemap&) = delete;

    void Map(const Object* original, Object* copy) { copies_.emplace_back(original, copy); }
    // The copy of an original (valid while Finish re-points).
    Object* Find(const Object* original) const;
    // Stops noting Refs and re-points the ones noted.
    void Finish();

    static RefRemap* Active() { return active_; }
    void Track(void* ref, Apply apply) { tracked_[ref] = apply; }
    void Untrack(void* ref) { tracked_.erase(ref); }

private:
    static inline thread_local RefRemap* active_ = nullptr;
    RefRemap* previous_;
    bool finished_ = false;
    std::unordered_map<void*, Apply> tracked_;
    // Sorted by Finish, and only when some Ref needs it: most copies hold none.
    std::vector<std::pair<const Object*, Object*>> copies_;
};

}  // namespace detail

// A weak reference to an engine object: empty once the object is destroyed.
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : ptr_(object) {
        if (object) life_ = object->liveness();
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {
        Track();
    }
    Ref(const Ref& other) : ptr_(other.ptr_), life_(other.life_) { Track(); }
    Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)), life_(std::move(other.life_)) { Track(); }
    Ref& operator=(const Ref& other) {
        ptr_ = other.ptr_;
        life_ = other.life_;
        Track();
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        ptr_ = std::exchange(other.ptr_, nullptr);
        life_ = std::move(other.life_);
        Track();
        return *this;
    }
    ~Ref() {
        if (auto* remap = detail::RefRemap::Active()) remap->Untrack(this);
    }

    T* get() const {
        auto life = life_.lock();
        return life && life->alive ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

    // Equality compares the referenced object, so two empty references are equal.
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    void Track() {
        if (auto* remap = detail::RefRemap::Active()) remap->Track(this, &Ref::Remap);
    }
    static void Remap(void* self, const detail::RefRemap& remap) {
        auto* ref = static_cast<Ref*>(self);
        if (!ref->ptr_) return;
        if (auto* copy = dynamic_cast<T*>(remap.Find(ref->ptr_))) {
            ref->ptr_ = copy;
            ref->life_ = copy->liveness();
        }
    }

    T* ptr_ = nullptr;
    std::weak_ptr<Liveness> life_;
};

}  // namespace velde
