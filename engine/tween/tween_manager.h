#pragma once
// Updates every registered tween in the phase it asked for: normal after Update and the
// frame tasks, late after LateUpdate, fixed in each fixed step (after physics and navigation
// agents), manual only when ManualUpdate is called. Tweens added during an update start on
// the next one; killed tweens leave the list at the end of the update that killed them.
// The manager hooks itself into the current engine the first time a tween is added, and
// forgets the tweens of an engine that is gone.

#include "engine/tween/tween.h"

#include <memory>
#include <vector>

namespace velde::tween {

class TweenManager {
public:
    static TweenManager& Instance();

    void Add(const TweenPtr& tween);
    // One update of a phase: each tween of it advances by the scaled or the unscaled time.
    void Update(UpdateType type, float deltaTime, float unscaledDeltaTime);
    void ManualUpdate(float deltaTime, float unscaledDeltaTime) {
        Update(UpdateType::Manual, deltaTime, unscaledDeltaTime);
    }
    void KillAll(bool complete = false);
    // Tweens registered and not killed (sequence children not counted).
    size_t ActiveCount() const;

private:
    struct EngineLink;
    void HookEngine();

    std::vector<TweenPtr> tweens_;
    std::vector<TweenPtr> added_;
    int updating_ = 0;
    std::weak_ptr<EngineLink> link_;
};

}  // namespace velde::tween
