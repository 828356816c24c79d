// Hooks the default web request queue into the frame loop of the running engine.
#include <memory>

#include "engine/core/engine.h"
#include "engine/web/web_request_queue.h"

namespace velde::web_detail {

void EnsureEnginePump() {
    Engine* engine = Engine::Current();
    if (!engine) return;
    // The token lives inside the registered pump, so it expires when that engine (and its pumps)
    // is gone, even if a later engine is built at the same address.
    static Engine* registered_on = nullptr;
    static std::weak_ptr<int> token;
    if (registered_on == engine && !token.expired()) return;
    auto alive = std::make_shared<int>(0);
    engine->AddPump([alive] { WebRequestQueue::Default().Poll(); });
    registered_on = engine;
    token = alive;
}

}  // namespace velde::web_detail
