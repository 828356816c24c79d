#pragma once
// The update's process-wide event hub. A handler is a shared callable whose identity is its
// pointer: registering the same handler twice is a misuse, and unregistering needs the handler
// that was registered. Trigger calls the handlers registered when it began, each once, so a
// handler may unregister others or clear the hub while it runs.
//
//   auto onDone = MakeEventHandler<HotUpdateCompletedEvent>([](const auto& e) { ... });
//   HotUpdateManager::Register(onDone);

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Framework::HotUpdate {

template <typename T>
using EventHandler = std::shared_ptr<const std::function<void(const T&)>>;

template <typename T>
EventHandler<T> MakeEventHandler(std::function<void(const T&)> callback) {
    return std::make_shared<const std::function<void(const T&)>>(std::move(callback));
}

class HotUpdateEventHub {
public:
    static constexpr const char* kHubName = "HotUpdate";
    // (hub name, short type name of the record).
    using EventKey = std::pair<std::string, std::string>;

    template <typename T>
    static void Register(const EventHandler<T>& handler) {
        Add(Key<T>(), handler.get(), handler);
    }
    template <typename T>
    static void Unregister(const EventHandler<T>& handler) {
        Remove(Key<T>(), handler.get());
    }
    template <typename T>
    static void Trigger(const T& args) {
        for (const auto& erased : Snapshot(Key<T>()))
            (*static_cast<const std::function<void(const T&)>*>(erased.get()))(args);
    }
    static void ClearAllEvents();

    // Handlers currently registered under T's key.
    template <typename T>
    static size_t HandlerCount() {
        return Snapshot(Key<T>()).size();
    }
    // Size of the handler registry (entries stay after Unregister until ClearAllEvents).
    static size_t RegistrySize();

private:
    template <typename T>
    static EventKey Key() {
        return {kHubName, T::kTypeName};
    }
    static void Add(const EventKey& key, const void* id, std::shared_ptr<const void> handler);
    static void Remove(const EventKey& key, const void* id);
    static std::vector<std::shared_ptr<const void>> Snapshot(const EventKey& key);

    struct Registered {
        const void* id;
        std::shared_ptr<const void> handler;
    };
    static std::map<EventKey, std::vector<Registered>>& Handlers();
    // handler -> key: the registry that refuses a second registration of one handler. It keeps
    // the handler alive, so its address cannot be reused by another handler while recorded.
    struct Recorded {
        EventKey key;
        std::shared_ptr<const void> handler;
    };
    static std::unordered_map<const void*, Recorded>& _EventDict();
};

}  // namespace Framework::HotUpdate
