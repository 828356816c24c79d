/*
 * Returns the current time together with the clock it came from, either the running engine's or a
 * steady one counted from its first use here.
 */
#include "engine/web/activity_clock.h"

#include <chrono>

#include "engine/core/engine.h"

namespace velde::web_detail {

ActivityTime ReadActivityClock() {
    if (Engine* engine = Engine::Current()) {
        Clock& clock = engine->clock();
        return {&clock, clock.Now()};
    }
    static const auto origin = std::chrono::steady_clock::now();
    return {nullptr, std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count()};
}

}  // namespace velde::web_detail
