#pragma once
// ParticleSystem: particles emitted at a rate over time from a cone along the system's forward,
// drawn as camera-facing quads by the ParticleSystemRenderer on the same object (its first
// material, sorting order), or without one by an unlit, blended default.
//
// The particles are a function of game time, not of frames: particle k is emitted when the
// emission count reaches k, and its start position, direction and colour come from a hash of
// (randomSeed, k). Nothing runs per frame; a picture computes the particles alive at that
// moment. A prewarmed looping system is the same at a given time whenever it started playing,
// as if it had been playing for ever. Particles move in the system's local space.

#include "engine/core/behaviour.h"
#include "engine/render/renderer.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace velde {

class ParticleSystem : public Behaviour {
public:
    // Settings (the engine's "main", "emission" and "shape" modules, flattened).
    float duration = 5.0f;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor{1.0f};
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    float shapeAngle = 25.0f;   // cone half-angle, degrees
    float shapeRadius = 1.0f;   // radius of the cone's base
    uint32_t randomSeed = 0;

    float emissionRateOverTime() const { return rate_; }
    // Particles already emitted keep their times; the new rate counts from now.
    void SetEmissionRateOverTime(float rate);

    void Play();
    // Ends emission; particles already out live their lifetimes.
    void Stop(bool clear = false);
    void Pause();
    void Clear();
    // Emits count particles at once.
    void Emit(int count);
    bool isPlaying() const { return state_ == State::Playing; }
    bool isPaused() const { return state_ == State::Paused; }
    bool isStopped() const { return state_ == State::Stopped; }

    struct Particle {
        glm::vec3 position;  // local space of the system
        Color color;
        float size;
        float age;
    };
    // The particles alive at the current game time, oldest first (at most maxParticles).
    std::vector<Particle> GetParticles() const;
    int particleCount() const { return int(GetParticles().size()); }

    void Start() override;

private:
    enum class State { Stopped, Playing, Paused };
    // A stretch of constant rate: count(t) = phase + rate * (t - start).
    struct Segment {
        double start;
        double phase;
        double rate;
    };
    double Now() const;
    // Emission count reached at time t (playing from the first segment on).
    double Count(double t) const;
    double EmitTime(int64_t k) const;
    Particle Make(uint64_t key, double emitted, double now) const;
    void Prune(double now);

    float rate_ = 10.0f;
    State state_ = State::Stopped;
    std::vector<Segment> segments_;
    int64_t first_ = 0;        // the first index counted since the last play or clear
    double stop_time_ = 0.0;   // when emission stopped (state Stopped)
    double pause_time_ = 0.0;
    double play_start_ = 0.0;  // when the current run started (for a non-looping duration)
    std::vector<std::pair<double, uint64_t>> bursts_;  // (emit time, key) of Emit(count)
    uint64_t next_burst_ = 0;
};

// How a particle system on the same object is drawn.
class ParticleSystemRenderer : public Renderer {};

}  // namespace velde
