#pragma once
// A pool of reusable elements with hooks for making, taking, giving back and destroying
// them. Elements given back are kept for the next Get up to maxSize; beyond that they are
// destroyed. With collectionCheck, giving back an element the pool already holds is misuse
// and throws std::logic_error. Dropping the pool destroys nothing: Clear or Dispose does.

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

template <typename T>
class ObjectPool {
public:
    ObjectPool(std::function<T()> createFunc, std::function<void(T&)> actionOnGet, std::function<void(T&)> actionOnRelease,
               std::function<void(T&)> actionOnDestroy, bool collectionCheck = true, int defaultCapacity = 10,
               int maxSize = 10000) :
        create_(std::move(createFunc)),
        on_get_(std::move(actionOnGet)),
        on_release_(std::move(actionOnRelease)),
        on_destroy_(std::move(actionOnDestroy)),
        collection_check_(collectionCheck),
        max_size_(maxSize) {
        if (maxSize <= 0) throw std::invalid_argument("ObjectPool: maxSize must be greater than 0");
        idle_.reserve(size_t(std::max(defaultCapacity, 0)));
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T Get() {
        T element;
        if (idle_.empty()) {
            element = create_();
            ++count_all_;
        } else {
            element = std::move(idle_.back());
            idle_.pop_back();
        }
        if (on_get_) on_get_(element);
        return element;
    }

    void Release(T element) {
        if (collection_check_ && std::find(idle_.begin(), idle_.end(), element) != idle_.end())
            throw std::logic_error("ObjectPool: the element was already given back to the pool");
        if (on_release_) on_release_(element);
        if (int(idle_.size()) < max_size_) {
            idle_.push_back(std::move(element));
        } else {
            --count_all_;
            if (on_destroy_) on_destroy_(element);
        }
    }

    // Destroys the idle elements; those handed out are no longer counted.
    void Clear() {
        std::vector<T> idle = std::move(idle_);
        idle_.clear();
        if (on_destroy_)
            for (T& element : idle) on_destroy_(element);
        count_all_ = 0;
    }
    void Dispose() { Clear(); }

    int CountAll() const { return count_all_; }
    int CountInactive() const { return int(idle_.size()); }
    int CountActive() const { return count_all_ - CountInactive(); }

private:
    std::function<T()> create_;
    std::function<void(T&)> on_get_, on_release_, on_destroy_;
    bool collection_check_;
    int max_size_;
    int count_all_ = 0;
    std::vector<T> idle_;
};
