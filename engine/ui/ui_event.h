#pragma once
// A list of listeners a control calls when something happens to it (a click, a new value).
//
// Listeners run in the order they were added. One added or removed while the event is being
// raised takes effect from the next time it is raised. A listener may carry a key (the script
// function it stands for) so that the same function can be removed again; listeners without a
// key can only go all at once. A copy of a control starts without listeners: they belong to
// whoever added them, not to the template.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace velde::ui {

template <typename... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    UIEvent() = default;
    UIEvent(const UIEvent&) {}
    UIEvent& operator=(const UIEvent&) { return *this; }

    void AddListener(Listener listener, const void* key = nullptr) {
        if (listener) listeners_.push_back({std::move(listener), key});
    }
    // Removes every listener added with this key; false when there was none.
    bool RemoveListener(const void* key) {
        if (!key) return false;
        const size_t before = listeners_.size();
        std::erase_if(listeners_, [key](const Entry& e) { return e.key == key; });
        return listeners_.size() != before;
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) {
        if (listeners_.empty()) return;
        const std::vector<Entry> now = listeners_;
        for (const Entry& e : now) e.fn(args...);
    }

private:
    struct Entry {
        Listener fn;
        const void* key;
    };
    std::vector<Entry> listeners_;
};

}  // namespace velde::ui
