#include "engine/tween/sequence.h"

#include "engine/tween/tween_manager.h"

#include <algorithm>

namespace velde::tween {

namespace {

// The time a tween takes on a timeline: delay and all runs (an endless one runs once).
float Span(const Tween& tween) {
    const float full = tween.FullDuration();
    return tween.Delay() + (full < 0 ? tween.Duration() : full);
}

}  // namespace

Sequence::Sequence() : Tween(0) { SetEase(Ease::Linear); }

void Sequence::Place(float at, const TweenPtr& tween) {
    if (!tween || tween.get() == this) return;
    tween->owner_ = this;
    Item item;
    item.at = std::max(0.0f, at);
    item.tween = tween;
    items_.push_back(std::move(item));
    duration_ = std::max(duration_, items_.back().at + Span(*tween));
}

Sequence& Sequence::Append(const TweenPtr& tween) {
    lastStart_ = duration_;
    Place(duration_, tween);
    return *this;
}

Sequence& Sequence::Join(const TweenPtr& tween) {
    Place(lastStart_, tween);
    return *this;
}

Sequence& Sequence::Insert(float at, const TweenPtr& tween) {
    Place(at, tween);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    lastStart_ = duration_;
    duration_ += std::max(0.0f, seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) { return InsertCallback(duration_, std::move(callback)); }

Sequence& Sequence::InsertCallback(float at, Callback callback) {
    Item item;
    item.at = std::max(0.0f, at);
    item.callback = std::move(callback);
    items_.push_back(std::move(item));
    duration_ = std::max(duration_, item.at);
    return *this;
}

void Sequence::MoveTo(float time, bool forward) {
    time_ = time;
    moved_ = true;
    const unsigned moves = moves_;
    auto move = [&](Item& item) {
        if (item.tween) {
            Tween& child = *item.tween;
            const float local = std::clamp(time - item.at - child.Delay(), 0.0f, Span(child) - child.Delay());
            child.SetPosition(local, forward);
            return;
        }
        if (forward && !item.fired && item.at <= time) {
            item.fired = true;
            if (item.callback) Fire(item.callback);
        }
    };
    // A callback that killed, completed or restarted the sequence leaves the rest alone.
    auto stopped = [&] { return killed_ || moves_ != moves; };
    // Going back, later items are put back first so the earlier ones' values are what shows.
    if (forward) {
        for (size_t i = 0; i < items_.size() && !stopped(); ++i) move(items_[i]);
    } else {
        for (size_t i = items_.size(); i-- > 0 && !stopped();) move(items_[i]);
    }
}

void Sequence::Apply(float eased, int run) {
    const float time = std::clamp(eased, 0.0f, 1.0f) * duration_;
    if (moved_ && run != run_) {
        // A new run: its callbacks may fire again; a restart (or incremental) run begins
        // again from the start, a yoyo run turns round where it is.
        for (Item& item : items_) item.fired = false;
        if (loopType_ != LoopType::Yoyo) MoveTo(0, false);
        run_ = run;
    }
    MoveTo(time, time >= time_);
}

void Sequence::Rewind() {
    MoveTo(0, false);
    for (Item& item : items_) item.fired = false;
    run_ = 0;
    moved_ = false;
    time_ = 0;
}

std::shared_ptr<Sequence> MakeSequence() {
    auto sequence = std::make_shared<Sequence>();
    TweenManager::Instance().Add(sequence);
    return sequence;
}

}  // namespace velde::tween
