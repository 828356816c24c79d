#pragma once
// The audio system: the mixer of one engine and its back end.
//
// It lives on a kept scene object "AudioSystem", made on first use with the null back end
// (AudioSystem::Get), or by the host with the back end asked for (AudioSystem::Install). It
// mixes once per frame after LateUpdate: the frames of output that the clock's unscaled
// time says have passed since the previous mix, each enabled source that plays adding its
// samples. The back end closes when the system is destroyed (engine shutdown).

#include "engine/audio/audio_backend.h"
#include "engine/core/behaviour.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velde {

class AudioSource;

class AudioSystem : public Behaviour {
public:
    static constexpr const char* kObjectName = "AudioSystem";

    AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    ~AudioSystem() override;

    // The current engine's system, made with the null back end on first use.
    static AudioSystem* Get();
    // The current engine's system with this back end (replacing and closing the one it had);
    // when the back end cannot open, the null one stays and the result is false.
    static bool Install(std::unique_ptr<AudioBackend> backend, AudioFormat format = {});

    void Awake() override;
    void OnDestroy() override;

    const AudioFormat& format() const { return format_; }
    AudioBackend& backend() { return *backend_; }
    // Output frames mixed so far.
    int64_t mixedFrames() const { return mixed_; }
    size_t sourceCount() const { return sources_.size(); }

    // Mixes the time passed since the last mix (the engine runs it after LateUpdate).
    void Mix();
    // The sum of the sources that play in the current frame over `frames` frames, added
    // into out (frames * channels floats): one step of Mix, without the back end.
    void MixInto(float* out, size_t frames);

    // Closes the back end now (the host does at the end of a run); later mixes go nowhere.
    bool CloseBackend();

private:
    friend class AudioSource;
    void Add(AudioSource* source);
    void Remove(AudioSource* source);
    bool SetBackend(std::unique_ptr<AudioBackend> backend, const AudioFormat& format);

    std::unique_ptr<AudioBackend> backend_;
    AudioFormat format_;
    std::vector<AudioSource*> sources_;
    std::vector<float> buffer_;
    int hook_ = 0;
    double origin_ = 0;   // unscaled time the mix counts from
    int64_t mixed_ = 0;
    bool closed_ = false;
};

}  // namespace velde
