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
    Ref(const Ref<U>& other) : Ref(other.get()) {}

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
    T* ptr_ = nullptr;
    std::weak_ptr<Liveness> life_;
};

}  // namespace velde
