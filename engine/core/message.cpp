/*
 * Delivers a named message to the behaviours of one scene object in two passes: it gathers the
 * matching handlers, then calls them. Lookup walks from a type's own handler table to its base
 * tables, and an exception from one handler is logged without stopping the rest.
 */
#include "engine/core/message.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene_object.h"

namespace velde {

namespace detail {
void ReportMessageArgumentMismatch(std::string_view message, const Behaviour& receiver, const char* wanted) {
    Log::Warning("Message {0} to '{1}': the handler takes a record ({2}) that the sender did not give", message,
                 receiver.sceneObject() ? receiver.sceneObject()->name() : receiver.name(), wanted);
}
}  // namespace detail

// A handler in a derived table hides one of the same name in its base; within one table the first
// match wins.
const MessageHandler* MessageHandlers::Find(std::string_view name) const {
    for (const MessageHandlers* h = this; h; h = h->base_)
        for (const auto& handler : h->handlers_)
            if (handler.name == name) return &handler;
    return nullptr;
}

int SendMessage(SceneObject* obj, std::string_view message, const MessageArgs& args) {
    if (!obj || !obj->alive()) return 0;
    // Receivers first, so a handler that adds or removes components changes nothing here.
    std::vector<std::pair<Ref<Behaviour>, const MessageHandler*>> receivers;
    for (int i = 0; i < obj->componentCount(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(obj->GetComponentAt(i));
        if (!b) continue;
        const MessageHandlers* handlers = b->messageHandlers();
        if (!handlers) continue;
        if (const MessageHandler* h = handlers->Find(message)) receivers.emplace_back(Ref<Behaviour>(b), h);
    }
    if (receivers.empty()) return 0;
    // Copied because a handler may destroy the object before a later failure needs its name.
    const std::string objectName = obj->name();
    int called = 0;
    for (auto& [ref, handler] : receivers) {
        Behaviour* b = ref.get();
        if (!b) continue;
        // Counted before the call, so a handler that throws, or that only reports a missing
        // record, is still included.
        ++called;
        try {
            handler->call(*b, args);
        } catch (...) {
            detail::LogFailure(fmt::format("Message {0} to '{1}'", message, objectName), std::current_exception());
        }
    }
    return called;
}

}  // namespace velde
