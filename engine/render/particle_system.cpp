/*
 * Computes the living particles from stored times instead of moving them each frame. segments_
 * describes the emission count as a piecewise linear function of time: Count reads it forwards,
 * EmitTime inverts it, and GetParticles walks the indices that can still be alive and has Make
 * build each one. Play starts or resumes that timeline, a rate change appends a segment, and Clear
 * raises the lowest index that counts. Emit bypasses the timeline with its own list of times and
 * keys.
 */
#include "engine/render/particle_system.h"

#include "engine/core/time.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velde {

namespace {

// SplitMix64: a fixed, portable hash, so the same seed gives the same particles everywhere.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [0, 1) from 24 bits.
float Unit(uint64_t& state) {
    // Each call advances the state, so the order of draws in Make decides which value becomes the
    // angle and which the radius.
    state = Mix(state);
    // A float holds any 24-bit integer exactly, so the largest result is 16777215/16777216 and
    // never rounds up to 1.
    return float(state >> 40) * (1.0f / 16777216.0f);
}

// As first_, means there is no lowest index, so even negative ones count.
constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
// Keeps burst keys apart from emission indices, so burst 0 does not look like emission 0.
constexpr uint64_t kBurstKeyBit = 1ull << 63;

}  // namespace

// A stopped system still follows game time, which lets the particles already out age and die.
double ParticleSystem::Now() const { return state_ == State::Paused ? pause_time_ : Time::time(); }

void ParticleSystem::Start() {
    if (playOnAwake) Play();
}

void ParticleSystem::SetEmissionRateOverTime(float rate) {
    rate = std::max(rate, 0.0f);
    if (state_ != State::Stopped && !segments_.empty()) {
        const double now = Now();
        // Starting at the count reached so far keeps the count continuous: rate 10 from time 0,
        // changed to 20 at time 2, adds {2, 20, 20}.
        segments_.push_back({now, Count(now), double(rate)});
        Prune(now);
    }
    rate_ = rate;
}

void ParticleSystem::Play() {
    if (state_ == State::Playing) return;
    const double now = Time::time();
    if (state_ == State::Paused) {
        // Shift the timeline by the pause so nothing moves while paused.
        const double shift = now - pause_time_;
        // Every stored time moves by the same amount, so ages are kept: paused at 3 and resumed at
        // 10, a particle emitted at 2 is now dated 9 and still has age 1.
        for (auto& s : segments_) s.start += shift;
        for (auto& b : bursts_) b.first += shift;
        play_start_ += shift;
        state_ = State::Playing;
        return;
    }
    // bursts_ is left alone, so bursts already out survive a restart.
    segments_.clear();
    if (prewarm && looping) {
        // As if playing for ever: the count is aligned with game time itself.
        segments_.push_back({0.0, 0.0, double(rate_)});
        // Particles from before time 0 have negative indices: at time 1 with rate 10 and lifetime
        // 5, the walk begins at Count(-4) = -40.
        first_ = kNone;
    } else {
        segments_.push_back({now, 0.0, double(rate_)});
        first_ = 0;
    }
    play_start_ = now;
    state_ = State::Playing;
}

void ParticleSystem::Stop(bool clear) {
    // Keeps the earlier stop_time_; a later one would add emissions after the real stop.
    if (state_ == State::Stopped) {
        if (clear) Clear();
        return;
    }
    // Read before the state changes, because Now() gives the frozen time only while paused.
    stop_time_ = Now();
    state_ = State::Stopped;
    if (clear) Clear();
}

void ParticleSystem::Pause() {
    if (state_ != State::Playing) return;
    pause_time_ = Time::time();
    state_ = State::Paused;
}

void ParticleSystem::Clear() {
    bursts_.clear();
    if (segments_.empty()) return;
    const double now = Now();
    const double count = Count(now);
    // Hides everything emitted so far without disturbing the timeline: at count 12.4 the next
    // particle shown is 13.
    first_ = int64_t(std::floor(count)) + 1;
}

void ParticleSystem::Emit(int count) {
    const double now = Now();
    // next_burst_ is not reset, so each burst particle gets its own key.
    for (int i = 0; i < count; ++i) bursts_.push_back({now, kBurstKeyBit | next_burst_++});
}

double ParticleSystem::Count(double t) const {
    if (segments_.empty()) return 0.0;
    // The last segment that started by t.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](double v, const Segment& s) { return v < s.start; });
    if (it == segments_.begin()) {
        // Before the first segment: a prewarmed system has been emitting at its first rate.
        const Segment& f = segments_.front();
        return first_ == kNone ? f.phase + f.rate * (t - f.start) : f.phase;
    }
    const Segment& s = *(it - 1);
    double end = t;
    // A single run stops counting at its duration: rate 10 for 5 seconds stays at 50. The max
    // below keeps a segment added after that end from counting backwards.
    if (!looping) end = std::min(end, play_start_ + double(duration));
    return s.phase + s.rate * std::max(end - s.start, 0.0);
}

// Inverts Count, newest segment first: with {0, 0, 10} and {2, 20, 20}, index 30 was emitted at 2
// + 10/20 = 2.5. Segments with rate 0 emit nothing and are skipped.
double ParticleSystem::EmitTime(int64_t k) const {
    // The segment whose count range holds k.
    for (size_t i = segments_.size(); i-- > 0;) {
        const Segment& s = segments_[i];
        if (double(k) >= s.phase && s.rate > 0.0) return s.start + (double(k) - s.phase) / s.rate;
    }
    if (first_ == kNone && !segments_.empty() && segments_.front().rate > 0.0) {
        const Segment& f = segments_.front();
        return f.start + (double(k) - f.phase) / f.rate;
    }
    // No emission time exists; GetParticles then sees an age beyond any lifetime and drops the
    // index.
    return -std::numeric_limits<double>::infinity();
}

// The same seed and key give the same draws on every call, so only the age moves a particle. The
// settings are read now, so changing startSpeed also shifts particles already out.
ParticleSystem::Particle ParticleSystem::Make(uint64_t key, double emitted, double now) const {
    uint64_t h = Mix(uint64_t(randomSeed) * 0x100000001B3ull ^ key);
    const float age = float(now - emitted);
    // A direction within the cone around +z, from a point on the cone's base.
    const float angle = glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f));
    const float theta = Unit(h) * glm::two_pi<float>();
    // The square root spreads points evenly over the disc's area; a plain draw would crowd the
    // centre. Direction and start share theta and r, so a particle at the rim leaves at the full
    // cone angle.
    const float r = std::sqrt(Unit(h));
    const float spread = std::sin(angle) * r;
    const glm::vec3 dir = glm::normalize(glm::vec3(std::cos(theta) * spread, std::sin(theta) * spread,
                                                   std::sqrt(std::max(1.0f - spread * spread, 0.0f))));
    const glm::vec3 start(std::cos(theta) * r * shapeRadius, std::sin(theta) * r * shapeRadius, 0.0f);
    Particle p;
    // Motion in closed form: at age 2 with gravityModifier 1 the drop is 9.81 * 0.5 * 4 = 19.62.
    p.position = start + dir * (startSpeed * age) + glm::vec3(0.0f, -9.81f * gravityModifier * 0.5f * age * age, 0.0f);
    p.color = startColor;
    p.size = startSize;
    p.age = age;
    return p;
}

void ParticleSystem::Prune(double now) {
    // A segment whose successor started more than a lifetime ago has no particle left.
    while (segments_.size() > 1 && segments_[1].start + double(startLifetime) < now) segments_.erase(segments_.begin());
}

std::vector<ParticleSystem::Particle> ParticleSystem::GetParticles() const {
    std::vector<Particle> out;
    if (segments_.empty() && bursts_.empty()) return out;
    const double now = Now();
    const double life = std::max(double(startLifetime), 0.0);
    if (!segments_.empty()) {
        // Stopping caps the count, while the age test below still uses now, so the remaining
        // particles fade out in time.
        const double countNow = Count(state_ == State::Stopped ? std::min(now, stop_time_) : now);
        const int64_t last = int64_t(std::floor(countNow));
        // The oldest particle still alive was emitted at now - life.
        int64_t k = int64_t(std::floor(Count(now - life)));
        if (first_ != kNone) k = std::max(k, first_);
        // With maxParticles 1000 at most 4001 indices are visited, however high the rate.
        k = std::max(k, last - int64_t(std::max(maxParticles, 0)) * 4);  // bounded walk
        for (; k <= last; ++k) {
            const double t = EmitTime(k);
            // Rounding the start index down can include one that has just died, so each emission
            // time is checked exactly.
            if (t > now || now - t >= life) continue;
            out.push_back(Make(uint64_t(k), t, now));
        }
    }
    for (const auto& [t, key] : bursts_)
        if (t <= now && now - t < life) out.push_back(Make(key, t, now));
    // Drops from the front, where the lowest emission indices are; a negative maxParticles skips
    // this cut.
    if (maxParticles >= 0 && out.size() > size_t(maxParticles))
        out.erase(out.begin(), out.end() - ptrdiff_t(maxParticles));
    return out;
}

}  // namespace velde
