// The mix played through SDL2 audio: queued from the main thread (SDL_QueueAudio), so the
// mixer never runs on SDL's audio thread. The queue is kept short: a frame that would push it
// past a quarter second of sound drops what is in excess rather than letting latency grow.
#include "engine/audio/audio_backend.h"

#include "engine/core/log.h"

#if VELDE_AUDIO_SDL
#include <SDL.h>

#include <algorithm>
#include <vector>
#endif

namespace velde {

#if VELDE_AUDIO_SDL
namespace {

// Write depends on the device, channel count and queue limit that Open sets. Close can be called
// at any point and more than once, because it resets device_ and subsystem_ as it releases them.
class SdlAudioBackend final : public AudioBackend {
public:
    ~SdlAudioBackend() override { Close(); }

    std::string_view name() const override { return "sdl"; }

    bool Open(const AudioFormat& format) override {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning("SDL audio cannot start: {0}", SDL_GetError());
            return false;
        }
        // Set before the device is opened, so that the Close on the failure path below also gives
        // back the audio subsystem.
        subsystem_ = true;
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = 1024;
        SDL_AudioSpec have{};
        // With no changes allowed, SDL converts to the requested format itself, so the values in
        // have need no check.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            Log::Warning("SDL audio cannot open a device: {0}", SDL_GetError());
            Close();
            return false;
        }
        channels_ = format.channels;
        // At 48000 Hz stereo this is 12000 frames * 2 channels * 4 bytes = 96000 bytes. The
        // division by 4 comes first, so the limit is a whole number of frames at any rate.
        maxQueuedBytes_ = static_cast<Uint32>(format.sampleRate / 4 * format.channels * sizeof(float));
        // SDL opens devices paused; nothing queued would be heard without this.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void Write(const float* frames, size_t frameCount) override {
        if (device_ == 0) return;
        const size_t samples = frameCount * static_cast<size_t>(channels_);
        clamped_.resize(samples);
        // Summed sources can go past full scale. The input is const, so the clamped samples go to
        // a member buffer, which SDL_QueueAudio copies from and the next call can reuse.
        for (size_t i = 0; i < samples; ++i) clamped_[i] = std::clamp(frames[i], -1.0f, 1.0f);
        Uint32 bytes = static_cast<Uint32>(samples * sizeof(float));
        Uint32 queued = SDL_GetQueuedAudioSize(device_);
        if (queued + bytes > maxQueuedBytes_) {
            const Uint32 frameBytes = static_cast<Uint32>(channels_ * sizeof(float));
            // Cuts to whole frames, since a partial one would swap the channels of all that
            // follows. With a limit of 96000, 90000 bytes queued and 8-byte frames, 750 frames
            // (6000 bytes) still fit. A full queue is tested first because the unsigned
            // subtraction would wrap.
            bytes = queued >= maxQueuedBytes_ ? 0 : (maxQueuedBytes_ - queued) / frameBytes * frameBytes;
        }
        if (bytes > 0 && SDL_QueueAudio(device_, clamped_.data(), bytes) != 0)
            Log::Warning("SDL audio: {0}", SDL_GetError());
    }

    bool Close() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return true;
    }

private:
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    int channels_ = 2;
    Uint32 maxQueuedBytes_ = 0;
    std::vector<float> clamped_;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeSdlAudioBackend() { return std::make_unique<SdlAudioBackend>(); }
#else
std::unique_ptr<AudioBackend> MakeSdlAudioBackend() { return nullptr; }
#endif

}  // namespace velde
