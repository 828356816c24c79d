/*
 * Holds the registered tweens and advances them in the engine's frame and fixed-step phases. Add
 * hooks the manager to the current engine when needed; the hooks then call Update, which moves the
 * tweens of one phase. Lists stay stable while callbacks run: newcomers wait in added_, and dead
 * tweens are swept when the outermost Update ends.
 */
#include "engine/tween/tween_manager.h"

#include "engine/core/engine.h"
#include "engine/core/time.h"

#include <algorithm>

namespace velde::tween {

// Owned by the engine's hooks: when the engine goes, so does the link.
struct TweenManager::EngineLink {
    Engine* engine = nullptr;
};

TweenManager& TweenManager::Instance() {
    static TweenManager manager;
    return manager;
}

void TweenManager::HookEngine() {
    if (!link_.expired()) return;
    Engine* engine = Engine::Current();
    if (!engine) return;
    // Tweens of an engine that is gone refer to what it held.
    tweens_.clear();
    added_.clear();
    auto link = std::make_shared<EngineLink>();
    link->engine = engine;
    link_ = link;
    // The copies of link held by the hooks are what keep link_ from expiring; without them the
    // next Add would clear the list and hook again.
    auto frame = [link](UpdateType type) {
        Instance().Update(type, static_cast<float>(Time::deltaTime()), static_cast<float>(Time::unscaledDeltaTime()));
    };
    engine->AddFrameHook(Engine::FramePhase::AfterUpdate, [frame] { frame(UpdateType::Normal); });
    engine->AddFrameHook(Engine::FramePhase::AfterLateUpdate, [frame] { frame(UpdateType::Late); });
    engine->AddFixedStepHook([link] {
        // One step serves as both times, so ignoring the time scale changes nothing here.
        const auto step = static_cast<float>(Time::fixedDeltaTime());
        Instance().Update(UpdateType::Fixed, step, step);
    }, Engine::FixedStepPhase::Tweens);
}

void TweenManager::Add(const TweenPtr& tween) {
    if (!tween) return;
    // Comes before storing, as a new hook clears both lists.
    HookEngine();
    if (updating_)
        added_.push_back(tween);
    else
        tweens_.push_back(tween);
}

void TweenManager::Update(UpdateType type, float deltaTime, float unscaledDeltaTime) {
    // A depth count, since a callback may call Update again.
    ++updating_;
    // By index: callbacks may add tweens (they wait in added_) or kill any tween.
    for (size_t i = 0; i < tweens_.size(); ++i) {
        Tween* tween = tweens_[i].get();
        if (!tween->IsActive() || tween->owner() || tween->updateType() != type) continue;
        tween->Advance(tween->ignoreTimeScale() ? unscaledDeltaTime : deltaTime);
    }
    if (--updating_ == 0) {
        // A tween placed in a sequence is dropped too: the sequence's items hold it.
        std::erase_if(tweens_, [](const TweenPtr& t) { return !t->IsActive() || t->owner(); });
        tweens_.insert(tweens_.end(), added_.begin(), added_.end());
        added_.clear();
    }
}

void TweenManager::KillAll(bool complete) {
    // Works on a copy, so tweens added by the callbacks are not killed.
    std::vector<TweenPtr> all = tweens_;
    all.insert(all.end(), added_.begin(), added_.end());
    for (const TweenPtr& tween : all)
        if (!tween->owner()) tween->Kill(complete);
    if (!updating_) std::erase_if(tweens_, [](const TweenPtr& t) { return !t->IsActive(); });
}

// Paused tweens count, as do completed ones with auto-kill off.
size_t TweenManager::ActiveCount() const {
    size_t n = 0;
    for (const auto* list : {&tweens_, &added_})
        for (const TweenPtr& t : *list) n += t->IsActive() && !t->owner() ? 1 : 0;
    return n;
}

}  // namespace velde::tween
