/*
 * Keeps two tables: handler lists per event key, in registration order, and a registry of handler
 * addresses. Add fills both, Remove touches only the lists, and ClearAllEvents empties both.
 * Neither table has a lock, so calls from several threads need ordering from outside.
 */
#include "framework/hotupdate/hot_update_event_hub.h"

#include <algorithm>
#include <stdexcept>

namespace Framework::HotUpdate {

std::map<HotUpdateEventHub::EventKey, std::vector<HotUpdateEventHub::Registered>>& HotUpdateEventHub::Handlers() {
    static std::map<EventKey, std::vector<Registered>> handlers;
    return handlers;
}

std::unordered_map<const void*, HotUpdateEventHub::Recorded>& HotUpdateEventHub::_EventDict() {
    static std::unordered_map<const void*, Recorded> registry;
    return registry;
}

void HotUpdateEventHub::Add(const EventKey& key, const void* id, std::shared_ptr<const void> handler) {
    if (!id) throw std::invalid_argument("HotUpdate event handler is null");
    // Runs before the list is touched, so a refused handler leaves Handlers() unchanged. A handler
    // that was removed is still recorded and is refused as well until ClearAllEvents.
    if (!_EventDict().emplace(id, Recorded{key, handler}).second)
        throw std::invalid_argument("An item with the same key has already been added: " + key.second + " handler");
    Handlers()[key].push_back({id, std::move(handler)});
}

void HotUpdateEventHub::Remove(const EventKey& key, const void* id) {
    auto it = Handlers().find(key);
    if (it == Handlers().end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Registered& r) { return r.id == id; }),
               list.end());
    if (list.empty()) Handlers().erase(it);
}

// Returns copies of the shared pointers, so a handler removed during a Trigger stays alive until
// that Trigger ends.
std::vector<std::shared_ptr<const void>> HotUpdateEventHub::Snapshot(const EventKey& key) {
    std::vector<std::shared_ptr<const void>> out;
    auto it = Handlers().find(key);
    if (it == Handlers().end()) return out;
    out.reserve(it->second.size());
    for (const auto& r : it->second) out.push_back(r.handler);
    return out;
}

void HotUpdateEventHub::ClearAllEvents() {
    if (_EventDict().empty()) return;
    // Remove changes only Handlers(), so it does not disturb this loop over the registry.
    for (const auto& [id, recorded] : _EventDict()) Remove(recorded.key, id);
    _EventDict().clear();
}

size_t HotUpdateEventHub::RegistrySize() { return _EventDict().size(); }

}  // namespace Framework::HotUpdate
