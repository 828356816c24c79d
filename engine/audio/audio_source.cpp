/*
 * Plays a clip by adding its samples to a mix buffer. OnEnable adds the source to the audio system
 * and OnDisable stops and removes it; in between, Render produces the output. position_ is a
 * fractional frame index at the clip's own rate, shared by Render, time() and SetTime, and it
 * wraps or ends the sound when it passes the clip's length. Decoded clips are read straight from
 * memory, streamed ones through a sliding window that FetchFrame keeps filled.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velde {

namespace {
constexpr int64_t kStreamWindow = 4096;  // frames decoded at a time for a streamed clip
}

// The decoder of a streamed clip: a window of decoded frames over the clip's encoded bytes.
struct AudioSource::Stream {
    Ref<AudioClip> clip;
    std::unique_ptr<SoundReader> reader;
    std::vector<float> window;
    // The window holds clip frames from start up to, but not including, start + count.
    int64_t start = 0;
    int64_t count = 0;
    int64_t readPos = 0;  // where the reader is
};

AudioSource::AudioSource() = default;

// Copies settings only. Playback position, decoder stream and the link to the audio system are not
// taken from other, so a copy does not continue its sound.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other),
      loop(other.loop),
      mute(other.mute),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      volume_(other.volume_) {}

AudioSource::~AudioSource() {
    // OnDisable clears system_, so this matters for a source destroyed while still added.
    if (AudioSystem* system = system_.get()) system->Remove(this);
}

void AudioSource::OnEnable() {
    if (AudioSystem* system = AudioSystem::Get()) {
        // Remembered so that removal goes to the system that was joined, whatever Get() returns by
        // then.
        system_ = system;
        system->Add(this);
    }
    // Runs at each enable, not just the first: disabling and enabling again restarts the clip from
    // frame 0.
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
    if (AudioSystem* system = system_.get()) system->Remove(this);
    system_ = nullptr;
}

void AudioSource::SetClip(AudioClip* clip) {
    // Setting the same clip again leaves playback running. For another clip, Stop comes first
    // because position_ and stream_ belong to the old one.
    if (clip == clip_.get()) return;
    Stop();
    clip_ = clip;
}

// NaN is caught separately because std::clamp would pass it through: its comparisons are all
// false.
void AudioSource::SetVolume(float volume) { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on {0}: cannot play while disabled", sceneObject() ? sceneObject()->name() : name());
        return;
    }
    // Restarts a playing or paused source from the beginning. It also zeroes position_, so a
    // SetTime has to come after Play to have an effect.
    Stop();
    AudioClip* clip = clip_.get();
    if (!clip || clip->samples() <= 0) return;
    // An on-demand clip is decoded here on its first play, on the calling thread; one already
    // loaded returns at once.
    if (clip->loadType() == AudioClipLoadType::DecompressOnLoad && !clip->LoadAudioData()) return;
    playing_ = true;
    startFrame_ = Time::frameCount();
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0;
    stream_.reset();
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

float AudioSource::time() const {
    AudioClip* clip = clip_.get();
    return clip && clip->frequency() > 0 ? static_cast<float>(position_ / clip->frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
    AudioClip* clip = clip_.get();
    // Written as !(seconds >= 0) so that NaN is rejected along with negative times.
    if (!clip || clip->frequency() <= 0 || !(seconds >= 0)) return;
    // Rounds down to a whole frame and stops at the last one. In a 44100-frame clip at 44100 Hz,
    // 0.5 s gives frame 22050 and 3 s gives 44099.
    position_ = std::min<double>(std::floor(static_cast<double>(seconds) * clip->frequency()),
                                 static_cast<double>(std::max<int64_t>(clip->samples() - 1, 0)));
}

void AudioSource::Advance(double frames, int64_t total) {
    position_ += frames;
    if (position_ < static_cast<double>(total)) return;
    if (loop) {
        // Keeps the overshoot so a loop stays in time: with 1000 frames, position 1003.5 becomes
        // 3.5. It also holds when one step covers several loops.
        position_ = std::fmod(position_, static_cast<double>(total));
    } else {
        Stop();
    }
}

// Reads one clip frame as a left and right pair; a mono clip gives the same value for both.
// Returns false when the frame cannot be read.
bool AudioSource::FetchFrame(AudioClip& clip, int64_t index, float& l, float& r) {
    const int ch = clip.channels();
    const float* frame = nullptr;
    if (clip.loadType() == AudioClipLoadType::Streaming) {
        if (!stream_ || stream_->clip.get() != &clip) {
            stream_ = std::make_unique<Stream>();
            stream_->clip = &clip;
            std::string error;
            stream_->reader = SoundReader::Open(clip.data(), &error);
            if (!stream_->reader) {
                Log::Error("Audio clip {0} cannot be streamed: {1}", clip.assetPath(), error);
                return false;
            }
            stream_->window.resize(static_cast<size_t>(kStreamWindow * ch));
        }
        Stream& s = *stream_;
        if (index < s.start || index >= s.start + s.count) {
            if (index == s.start + s.count && s.count > 0 && index == s.readPos) {
                // Reading on: the window keeps its last frame, which interpolation still needs.
                std::copy_n(&s.window[static_cast<size_t>((s.count - 1) * ch)], ch, s.window.data());
                // One slot is taken by the kept frame, so one frame fewer is read. With frames 0
                // to 4095 in the window, asking for 4096 moves 4095 to the front and reads up to
                // 4095 more, giving start 4095 and, after a full read, count 4096 and readPos
                // 8191. At steps below 1, position 4095.8 can follow 4095.5 and needs frame 4095
                // again; keeping it avoids a seek back.
                const int64_t got = s.reader->Read(s.window.data() + ch, kStreamWindow - 1);
                if (got <= 0) return false;
                s.start = index - 1;
                s.count = got + 1;
                s.readPos = index + got;
            } else {
                // Seeks only when the reader is elsewhere, as after SetTime or a loop back to the
                // start.
                if (index != s.readPos && !s.reader->Seek(index)) return false;
                s.start = index;
                s.count = s.reader->Read(s.window.data(), kStreamWindow);
                s.readPos = index + std::max<int64_t>(s.count, 0);
                if (s.count <= 0) return false;
            }
        }
        frame = &s.window[static_cast<size_t>((index - s.start) * ch)];
    } else {
        const auto& data = clip.sampleData();
        const size_t at = static_cast<size_t>(index) * static_cast<size_t>(ch);
        if (at + static_cast<size_t>(ch) > data.size()) return false;
        frame = &data[at];
    }
    l = frame[0];
    r = ch > 1 ? frame[1] : frame[0];
    return true;
}

// Adds to out rather than overwriting it, so several sources can share one buffer.
void AudioSource::Render(float* out, size_t frames, int channels, int sampleRate) {
    AudioClip* clip = clip_.get();
    if (!isPlaying()) return;
    const int64_t total = clip ? clip->samples() : 0;
    if (!clip || total <= 0 || sampleRate <= 0 ||
        (clip->loadType() == AudioClipLoadType::DecompressOnLoad && clip->loadState() != AudioDataLoadState::Loaded)) {
        // The clip went away or its sample data was unloaded under the source.
        Stop();
        return;
    }
    // Clip frames per output frame: a 24000 Hz clip in a 48000 Hz mix gives 0.5.
    const double step = static_cast<double>(clip->frequency()) / sampleRate;
    const float gain = mute ? 0.0f : volume_;
    // A silent source, or one without a buffer, still moves on, so it is at the right place when
    // unmuted. At step 0.5, 480 output frames advance it by 240.
    if (!out || gain == 0.0f) {
        Advance(step * static_cast<double>(frames), total);
        return;
    }

    size_t done = 0;
    // Same rate and decoded in memory: a straight copy, a run at a time.
    if (step == 1.0 && clip->loadType() == AudioClipLoadType::DecompressOnLoad) {
        const float* data = clip->sampleData().data();
        const int ch = clip->channels();
        while (done < frames && isPlaying()) {
            const int64_t index = static_cast<int64_t>(position_);
            // A run ends at the end of the clip or of the buffer. A looping clip of 1000 frames at
            // position 900 fills 256 output frames with runs of 100 and 156; without loop, Advance
            // stops the source after the first and the rest of the buffer is left as it was.
            const size_t run = static_cast<size_t>(std::min<int64_t>(total - index, static_cast<int64_t>(frames - done)));
            const float* __restrict src = data + static_cast<size_t>(index) * static_cast<size_t>(ch);
            float* __restrict dst = out + done * static_cast<size_t>(channels);
            if (channels == 2 && ch == 2) {
                const size_t n = run * 2;
                for (size_t i = 0; i < n; ++i) dst[i] += src[i] * gain;
            } else if (channels == 2 && ch == 1) {
                for (size_t i = 0; i < run; ++i) {
                    dst[2 * i] += src[i] * gain;
                    dst[2 * i + 1] += src[i] * gain;
                }
            } else {
                for (size_t i = 0; i < run; ++i) {
                    const float* f = src + i * static_cast<size_t>(ch);
                    // Only a clip's first two channels are heard.
                    const float l = f[0], r = ch > 1 ? f[1] : f[0];
                    if (channels == 1) {
                        // Averaging keeps a mono clip at its own level, since l and r are equal
                        // then.
                        dst[i] += 0.5f * (l + r) * gain;
                    } else {
                        dst[2 * i] += l * gain;
                        dst[2 * i + 1] += r * gain;
                    }
                }
            }
            done += run;
            Advance(static_cast<double>(run), total);
        }
        return;
    }

    // Decoded in memory at another rate: linear interpolation straight from the samples.
    if (clip->loadType() == AudioClipLoadType::DecompressOnLoad) {
        const float* data = clip->sampleData().data();
        const size_t ch = static_cast<size_t>(clip->channels());
        const double end = static_cast<double>(total);
        double pos = position_;
        bool ended = false;
        for (; done < frames; ++done) {
            const int64_t i0 = static_cast<int64_t>(pos);
            const float frac = static_cast<float>(pos - static_cast<double>(i0));
            // The last frame blends into frame 0 when looping and otherwise with itself, so no
            // read goes past the samples. Of 1000 frames, position 999.5 mixes frames 999 and 0,
            // or holds 999.
            const int64_t i1 = i0 + 1 < total ? i0 + 1 : (loop ? 0 : i0);
            const float* a = data + static_cast<size_t>(i0) * ch;
            const float* b = data + static_cast<size_t>(i1) * ch;
            const float l = a[0] + (b[0] - a[0]) * frac;
            const float r = ch > 1 ? a[1] + (b[1] - a[1]) * frac : l;
            float* dst = out + done * static_cast<size_t>(channels);
            if (channels == 1) {
                dst[0] += 0.5f * (l + r) * gain;
            } else {
                dst[0] += l * gain;
                dst[1] += r * gain;
            }
            pos += step;
            if (pos >= end) {
                if (!loop) {
                    ended = true;
                    break;
                }
                pos = std::fmod(pos, end);
            }
        }
        // Stop has to reset position_ to 0, so the local pos is written back only while the sound
        // goes on.
        if (ended) {
            Stop();
        } else {
            position_ = pos;
        }
        return;
    }

    // Streamed: frames through the source's decoder window.
    for (; done < frames && isPlaying(); ++done) {
        const int64_t index = static_cast<int64_t>(position_);
        const float frac = static_cast<float>(position_ - static_cast<double>(index));
        float l = 0, r = 0;
        if (!FetchFrame(*clip, index, l, r)) {
            Stop();
            break;
        }
        // l and r are already copied out, so the second fetch may replace the window. A
        // whole-numbered position needs no neighbour.
        if (frac > 0) {
            // -1 means there is no next frame; the last frame then plays without interpolation.
            const int64_t next = index + 1 < total ? index + 1 : (loop ? 0 : -1);
            float nl = 0, nr = 0;
            if (next >= 0 && FetchFrame(*clip, next, nl, nr)) {
                l += (nl - l) * frac;
                r += (nr - r) * frac;
            }
        }
        float* dst = out + done * static_cast<size_t>(channels);
        if (channels == 1) {
            dst[0] += 0.5f * (l + r) * gain;
        } else {
            dst[0] += l * gain;
            dst[1] += r * gain;
        }
        Advance(step, total);
    }
}

}  // namespace velde
