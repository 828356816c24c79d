#pragma once
// A map that enumerates its entries in insertion order, with hashed lookups.
//
// The update records keep the order in which the server wrote their entries (bundle lists,
// bundle maps), so callers see files in a stable, meaningful order.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Framework::HotUpdate {

template <typename V>
class OrderedMap {
public:
    using value_type = std::pair<std::string, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // Inserts when absent; returns false (and leaves the entry alone) when the key exists.
    bool TryAdd(std::string key, V value) {
        auto [it, inserted] = index_.try_emplace(key, entries_.size());
        if (!inserted) return false;
        entries_.emplace_back(std::move(key), std::move(value));
        return true;
    }
    // Inserts or overwrites.
    void Set(const std::string& key, V value) {
        if (auto* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        TryAdd(key, std::move(value));
    }
    bool Contains(const std::string& key) const { return index_.count(key) != 0; }
    const V* Find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    V* Find(const std::string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool Remove(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        size_t position = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (size_t i = position; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<value_type> entries_;
    std::unordered_map<std::string, size_t> index_;
};

}  // namespace Framework::HotUpdate
