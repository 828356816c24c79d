#pragma once
// A sequence: tweens, intervals and callbacks on one timeline, played as one tween (its own
// ease, loops and callbacks apply to the whole). A tween placed in a sequence belongs to it:
// the manager no longer moves it by itself, and its own callbacks still fire as the sequence
// passes through it. Callbacks on the timeline fire when the sequence passes their time going
// forward, once per run.

#include "engine/tween/tween.h"

#include <memory>
#include <vector>

namespace velde::tween {

class Sequence : public Tween {
public:
    Sequence();

    // At the end of the timeline.
    Sequence& Append(const TweenPtr& tween);
    // At the start of the last appended tween (or interval).
    Sequence& Join(const TweenPtr& tween);
    // At a time of the timeline (seconds).
    Sequence& Insert(float at, const TweenPtr& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(Callback callback);
    Sequence& InsertCallback(float at, Callback callback);

    size_t itemCount() const { return items_.size(); }

protected:
    void Apply(float eased, int run) override;
    void Rewind() override;

private:
    struct Item {
        float at = 0;
        TweenPtr tween;     // or
        Callback callback;  // fired when the timeline passes `at`
        bool fired = false;
    };
    void Place(float at, const TweenPtr& tween);
    // Moves the children to the timeline position; callbacks only when moving forward.
    void MoveTo(float time, bool forward);

    std::vector<Item> items_;
    float lastStart_ = 0;
    float time_ = 0;   // where the children were last put
    int run_ = 0;      // the run they were put in
    bool moved_ = false;
};

// A new sequence, registered with the manager.
std::shared_ptr<Sequence> MakeSequence();

}  // namespace velde::tween
