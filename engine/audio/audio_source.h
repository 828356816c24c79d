#pragma once
// AudioSource: a behaviour that plays one clip into the mix.
//
// Playback advances with the engine clock: the audio system mixes, after LateUpdate, the time
// that passed since the previous frame. A source started during a frame joins the mix from
// the next frame on (it starts "now", and the mix of this frame covers time before now), so
// a clip of length L started in one frame has finished, and isPlaying() is false, once the
// clock has moved L seconds on. Clips whose rate differs from the mix are resampled
// linearly; mono clips play on both channels.
//
// Stored data: {"type": "AudioSource", "fields": {"clip": {"$asset": "Assets/Audio/a.wav"},
//               "loop": true, "volume": 0.5, "mute": false, "playOnAwake": true}}

#include "engine/audio/audio_clip.h"
#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <memory>

namespace velde {

class AudioSystem;

class AudioSource : public Behaviour {
public:
    AudioSource();
    // A copy has the settings, not the playback.
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    void OnEnable() override;
    void OnDisable() override;

    AudioClip* clip() const { return clip_.get(); }
    // Changing the clip stops the source.
    void SetClip(AudioClip* clip);
    bool loop = false;
    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to [0, 1]
    // A muted source plays on in silence.
    bool mute = false;
    // Plays when the source becomes active and enabled.
    bool playOnAwake = true;

    // From the start; refused (a warning) while the source is not active and enabled, and
    // nothing without a clip. A clip whose sample data is not loaded loads it here.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Playing and not paused.
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return playing_ && paused_; }
    // The playback position in seconds of the clip.
    float time() const;
    void SetTime(float seconds);

    // Used by the audio system: adds the next `frames` frames of this source times its volume
    // into out (frames * channels interleaved), or only moves on when out is null. Stops the
    // source at the end of a clip that does not loop.
    void Render(float* out, size_t frames, int channels, int sampleRate);
    // Whether the source takes part in the mix of the given frame.
    bool MixesInFrame(int frame) const { return isPlaying() && startFrame_ < frame; }

private:
    struct Stream;
    void Advance(double frames, int64_t total);
    // One frame of the clip at index into l and r; false when the data is not there.
    bool FetchFrame(AudioClip& clip, int64_t index, float& l, float& r);

    Ref<AudioClip> clip_;
    float volume_ = 1.0f;
    bool playing_ = false;
    bool paused_ = false;
    double position_ = 0;  // in frames of the clip
    int startFrame_ = 0;
    Ref<AudioSystem> system_;
    std::unique_ptr<Stream> stream_;  // the decoder of a streamed clip while it plays
};

}  // namespace velde
