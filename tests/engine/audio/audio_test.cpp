// Clips, sources and the mixer on a manual clock, with the mix written to WAV files.
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/content/serialized_object.h"
#include "engine/content/serialized_value.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "tests/engine/audio/sound_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velde::test {
namespace {

// libsndfile format codes, a container combined with a sample encoding. Vorbis is lossy, so the
// sample by sample check of streaming compares two Ogg mixes with each other and not with an ideal
// tone.
constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;

// Runs an engine on a clock that moves when the test advances it, so playback positions and mixed
// frame counts are exact and do not depend on the speed of the machine. One frame has already run
// when a test body starts.
class AudioTest : public testing::Test {
protected:
    AudioTest() : engine_(MakeClock()) {
        RegisterAudioTypes();
        clock_->Advance(1.0);
        engine_.RunFrame();
    }
    // A destructor body runs before the members are destroyed, so the engine shuts down while the
    // clips its sources point to still exist. Without this call clips_, declared after engine_,
    // would be freed first.
    ~AudioTest() override { engine_.Shutdown(); }

    // A clip decoded the way a bundle entry of that type is.
    AudioClip* Clip(const Tone& tone, std::string_view type = AudioClip::kTypeName, std::string path = "Assets/a.wav") {
        AssetSource src{path, path, type, ToneFile(tone, dir_ / "scratch")};
        std::unique_ptr<Object> obj = AssetTypeRegistry::Decode(type, src);
        // If this is no AudioClip, obj still owns the object and frees it, and the caller gets
        // null. Otherwise ownership moves to clips_, and the returned pointer is good until the
        // fixture is destroyed.
        auto* clip = dynamic_cast<AudioClip*>(obj.get());
        if (clip) clips_.emplace_back(static_cast<AudioClip*>(obj.release()));
        return clip;
    }

    // Leaves the source stopped. The caller starts it, which lets Record install its back end
    // before the first sound.
    AudioSource* Source(AudioClip* clip, float volume = 1.0f, bool loop = false) {
        auto* source = SceneObject::Create("source")->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->SetVolume(volume);
        source->loop = loop;
        return source;
    }

    // Moves the clock on in frames of `frame` seconds.
    void Step(double seconds, double frame = 0.01) {
        // Rounds to the nearest count because a quotient such as 0.29 / 0.01 can come out just
        // under 29, and cutting it off would lose a frame.
        for (int i = 0, n = static_cast<int>(std::llround(seconds / frame)); i < n; ++i) {
            clock_->Advance(frame);
            engine_.RunFrame();
        }
    }

    // Sends the mix of `seconds` to a WAV file: setup starts the sources.
    WavData Record(double seconds, const std::function<void()>& setup) {
        const auto path = dir_ / "mix.wav";
        // The back end goes in before setup runs, so a source started there is heard from the
        // first frame of the file. The tests that compare sample by sample rely on this alignment.
        EXPECT_TRUE(AudioSystem::Install(MakeWavFileAudioBackend(path.string())));
        setup();
        Step(seconds);
        // The back end is closed before the file is read, because a WAV header holds the size of
        // the data, which is known once the mix has ended. Each recording writes to the same path,
        // so a result lives on in the returned WavData, not in the file.
        EXPECT_TRUE(AudioSystem::Get()->CloseBackend());
        WavData wav;
        EXPECT_TRUE(ReadWav(path, wav));
        return wav;
    }

    // Must stay declared before engine_. Members are initialised in order of declaration, and
    // MakeClock sets this pointer while engine_ is being built; declared later, the nullptr here
    // would overwrite it. The engine owns the clock.
    ManualClock* clock_ = nullptr;
    TempDir dir_;
    Engine engine_;
    std::vector<std::unique_ptr<AudioClip>> clips_;
    // Declared last, so lines logged while the engine is built are not captured, but those from
    // the constructor body onwards are.
    LogCapture log_;

private:
    std::unique_ptr<Clock> MakeClock() {
        auto clock = std::make_unique<ManualClock>();
        clock_ = clock.get();
        return clock;
    }
};

TEST_F(AudioTest, ClipsDecodeWavAndOggAndLoadAsTheirTypeSays) {
    struct Case {
        Tone tone;
        std::string_view type;
        AudioClipLoadType loadType;
        AudioDataLoadState state;
    };
    // The asset type decides how a clip loads: the plain type decodes at once, the on-demand type
    // waits for LoadAudioData, and the streamed type does not keep decoded samples.
    const Case cases[] = {
        {{kWav, 48000, 1, 1000, 0.5}, AudioClip::kTypeName, AudioClipLoadType::DecompressOnLoad, AudioDataLoadState::Loaded},
        {{kOgg, 44100, 2, 440, 0.25}, AudioClip::kTypeName, AudioClipLoadType::DecompressOnLoad, AudioDataLoadState::Loaded},
        {{kWav, 22050, 2, 440, 0.2}, AudioClip::kOnDemandTypeName, AudioClipLoadType::DecompressOnLoad,
         AudioDataLoadState::Unloaded},
        {{kOgg, 48000, 1, 440, 0.3}, AudioClip::kStreamedTypeName, AudioClipLoadType::Streaming,
         AudioDataLoadState::Unloaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.tone.rate));
        AudioClip* clip = Clip(c.tone, c.type);
        ASSERT_TRUE(clip);
        // The on-demand and streamed types count as AudioClip, so a lookup that asks for a plain
        // clip accepts them too.
        EXPECT_TRUE(AssetTypeRegistry::IsA(clip->typeName(), AudioClip::kTypeName));
        EXPECT_EQ(clip->name(), "a");
        EXPECT_EQ(clip->channels(), c.tone.channels);
        EXPECT_EQ(clip->frequency(), c.tone.rate);
        // samples() counts frames, not single values: 0.25 s at 44100 Hz is 11025, whatever the
        // number of channels.
        EXPECT_EQ(clip->samples(), std::llround(c.tone.seconds * c.tone.rate));
        EXPECT_NEAR(clip->length(), c.tone.seconds, 1e-4);
        EXPECT_EQ(clip->loadType(), c.loadType);
        EXPECT_EQ(clip->preloadAudioData(), c.state == AudioDataLoadState::Loaded);
        EXPECT_EQ(clip->loadState(), c.state);

        EXPECT_TRUE(clip->LoadAudioData());
        // sampleData() holds a value for each channel of each frame, so the stereo Ogg has 11025 x
        // 2 = 22050. A streamed clip reports a successful load and still holds none.
        const size_t decoded = c.loadType == AudioClipLoadType::Streaming
                                   ? 0
                                   : static_cast<size_t>(clip->samples()) * static_cast<size_t>(clip->channels());
        EXPECT_EQ(clip->sampleData().size(), decoded);
        EXPECT_TRUE(clip->UnloadAudioData());
        EXPECT_TRUE(clip->sampleData().empty());
        if (c.loadType != AudioClipLoadType::Streaming) {
            EXPECT_EQ(clip->loadState(), AudioDataLoadState::Unloaded);
            EXPECT_TRUE(clip->LoadAudioData()) << "loads again after an unload";
            EXPECT_EQ(clip->sampleData().size(), decoded);
        }
    }
}

TEST_F(AudioTest, BytesThatAreNoSoundGiveNoClipAndALogLine) {
    for (std::string_view type : {AudioClip::kTypeName, AudioClip::kStreamedTypeName}) {
        // The text carries the RIFF and WAVE marks of a real file, but what follows is no sound.
        // The streamed type must refuse it when decoding too, not at the first play.
        AssetSource src{"assets/bad.wav", "Assets/Bad.wav", type, "RIFF....WAVEjunk"};
        EXPECT_EQ(AssetTypeRegistry::Decode(type, src), nullptr);
    }
    // One line for each of the two types, naming the asset by the second path of the source.
    EXPECT_EQ(log_.Count("Audio clip Assets/Bad.wav cannot be decoded"), 2u);
    AssetSource empty{"assets/e.ogg", "Assets/e.ogg", AudioClip::kTypeName, ""};
    EXPECT_EQ(AssetTypeRegistry::Decode(AudioClip::kTypeName, empty), nullptr);
}

TEST_F(AudioTest, PlaybackAdvancesWithTheClockAndEndsAtTheClipsLength) {
    AudioClip* clip = Clip({kWav, 48000, 1, 1000, 0.5});
    AudioSource* source = Source(clip);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    Step(0.49);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.49, 1e-4);
    // The last step brings playback to 50 x 480 = 24000 frames, the clip's full length. The source
    // stops in that same frame, not one later, and its time goes back to 0.
    Step(0.01);
    EXPECT_FALSE(source->isPlaying()) << "ended exactly at the clip's length";
    EXPECT_EQ(source->time(), 0.0f);

    // Paused time does not count; a loop wraps.
    source->loop = true;
    source->Play();
    Step(0.2);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(source->isPaused());
    Step(1.0);
    EXPECT_NEAR(source->time(), 0.2, 1e-4);
    source->UnPause();
    // 0.2 s before the pause plus 0.4 s after it is 0.6 s, which wraps at 0.5 s to 0.1 s. The
    // second spent paused adds nothing.
    Step(0.4);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.1, 1e-4);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
}

TEST_F(AudioTest, ClipsAtOtherRatesAndStreamedClipsKeepTheirLength) {
    // Neither rate is the mixer's 48000 Hz. Taken as if it were, the 24000 Hz clip's 7200 frames
    // would run out after 0.15 s, and the check at 0.29 s would fail.
    for (auto [tone, type] : {std::pair{Tone{kWav, 24000, 2, 1000, 0.3}, AudioClip::kTypeName},
                              std::pair{Tone{kOgg, 44100, 1, 1000, 0.3}, AudioClip::kStreamedTypeName}}) {
        SCOPED_TRACE(type);
        AudioSource* source = Source(Clip(tone, type));
        source->Play();
        Step(0.29);
        EXPECT_TRUE(source->isPlaying());
        Step(0.01);
        EXPECT_FALSE(source->isPlaying());
    }
}

TEST_F(AudioTest, PlayingAtHalfVolumeGivesHalfTheRms) {
    const double amplitude = 0.8;
    struct Case {
        Tone tone;
        std::string_view type;
    };
    const Case cases[] = {
        {{kWav, 48000, 1, 1000, 0.5, amplitude}, AudioClip::kTypeName},
        {{kWav, 24000, 2, 1000, 0.5, amplitude}, AudioClip::kTypeName},          // resampled
        {{kOgg, 44100, 1, 1000, 0.5, amplitude}, AudioClip::kStreamedTypeName},  // streamed and resampled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.tone.rate));
        AudioClip* clip = Clip(c.tone, c.type);
        // 0.6 s is longer than the 0.5 s clip. That leaves a silent tail to measure, and the
        // source has ended before the next case starts recording.
        WavData wav = Record(0.6, [&] { Source(clip, 0.5f)->Play(); });
        ASSERT_EQ(wav.rate, 48000);
        ASSERT_EQ(wav.channels, 2);
        // A step of 0.01 s gives 480 frames, so 60 steps make exactly 28800, with none lost or
        // added by rounding.
        ASSERT_EQ(wav.frames(), 0.6 * 48000);
        // The RMS of a sine is its amplitude divided by the square root of 2, here 0.8 x 0.5 /
        // 1.414, about 0.283. The 1% tolerance leaves room for resampling and lossy encoding.
        const double expected = amplitude * 0.5 / std::sqrt(2.0);
        for (int channel : {0, 1}) EXPECT_NEAR(Rms(wav, channel, 0, 24000), expected, expected * 0.01);
        EXPECT_EQ(Rms(wav, 0, 24001, wav.frames()), 0.0) << "silent after the clip";
    }
}

TEST_F(AudioTest, AMutedSourceIsSilentButPlaysOn) {
    AudioClip* clip = Clip({kWav, 48000, 1, 1000, 0.5});
    AudioSource* source = nullptr;
    WavData wav = Record(0.3, [&] {
        source = Source(clip);
        source->mute = true;
        source->Play();
    });
    ASSERT_EQ(wav.frames(), 0.3 * 48000);
    // Exactly 0, since a muted source must add nothing to the mix at all. Unlike a pause, muting
    // lets its time run on to 0.3 s.
    EXPECT_EQ(Rms(wav, 0, 0, wav.frames()), 0.0);
    EXPECT_EQ(Rms(wav, 1, 0, wav.frames()), 0.0);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.3, 1e-4);
}

TEST_F(AudioTest, TwoSourcesMixToTheSumOfTheirSamples) {
    // Both clips are at the mixer's rate, so nothing is resampled and output frame i is clip frame
    // i. The peaks add up to 0.5 x 0.8 + 0.6 x 0.5 = 0.7, below full scale, so the sum is not
    // clipped.
    AudioClip* low = Clip({kWav, 48000, 1, 440, 0.2, 0.5});
    AudioClip* high = Clip({kWav, 48000, 2, 1500, 0.1, 0.6});
    WavData wav = Record(0.2, [&] {
        Source(low, 0.8f)->Play();
        Source(high, 0.5f)->Play();
    });
    ASSERT_EQ(wav.frames(), 0.2 * 48000);
    const auto& a = low->sampleData();
    const auto& b = high->sampleData();
    double worst = 0;
    for (size_t i = 0; i < wav.frames(); ++i) {
        for (size_t c = 0; c < 2; ++c) {
            // The mono clip goes to both channels at its full level, so a[i] serves for either.
            // The stereo clip is interleaved and lasts 4800 frames; after those it adds 0.
            double expected = a[i] * 0.8 + (i < static_cast<size_t>(high->samples()) ? b[i * 2 + c] * 0.5 : 0.0);
            worst = std::max(worst, std::abs(wav.samples[i * 2 + c] - expected));
        }
    }
    EXPECT_LT(worst, 2.0 / 32768) << "16-bit rounding only";
}

TEST_F(AudioTest, AStreamedClipMixesTheSamplesOfThePreloadedOne) {
    // 48000 plays without resampling and 44100 with it, so streaming is compared on both paths.
    for (int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        Tone tone{kOgg, rate, 2, 700, 0.25, 0.7};
        AudioClip* preloaded = Clip(tone, AudioClip::kTypeName);
        WavData first = Record(0.25, [&] { Source(preloaded)->Play(); });
        AudioClip* streamed = Clip(tone, AudioClip::kStreamedTypeName);
        WavData second = Record(0.25, [&] { Source(streamed)->Play(); });
        ASSERT_EQ(first.samples.size(), second.samples.size());
        double worst = 0;
        for (size_t i = 0; i < first.samples.size(); ++i)
            worst = std::max(worst, double(std::abs(first.samples[i] - second.samples[i])));
        // The limit is one 16-bit step, so a streamed sample may not differ from the preloaded one
        // by even a single step.
        EXPECT_LT(worst, 1.0 / 32768);
        // Two silent mixes would agree as well, so this makes sure there was sound. A tone of
        // amplitude 0.7 has an RMS of about 0.495.
        EXPECT_GT(Rms(second, 0, 0, second.frames()), 0.4);
    }
}

TEST_F(AudioTest, StoredSourcesCarryTheirFieldsAndPlayOnAwake) {
    const ComponentTypeInfo* info = ComponentRegistry::Find("AudioSource");
    ASSERT_TRUE(info);
    std::vector<std::string> names;
    for (const auto& f : info->fields) names.push_back(f.name);
    // The comparison includes the order, so moving a field fails here just as renaming one does.
    // The names are the keys used in the stored JSON further down.
    EXPECT_EQ(names, (std::vector<std::string>{"clip", "loop", "volume", "mute", "playOnAwake"}));

    AudioClip* clip = Clip({kWav, 48000, 1, 1000, 0.5}, AudioClip::kTypeName, "Assets/Audio/Hit.wav");
    // Stands in for loaded bundles: it knows a single path and also checks the requested type. The
    // resolver is shared state and this one captures a clip the fixture owns, so the one before it
    // is put back after the read.
    auto previous = SetSerializedAssetResolver([clip](std::string_view path, std::string_view type) -> Object* {
        return path == "Assets/Audio/Hit.wav" && AssetTypeRegistry::IsA(clip->typeName(), type) ? clip : nullptr;
    });
    ASSERT_TRUE(ReadSceneObjects(std::string_view(R"({"objects": [
        {"name": "Speaker", "components": [{"type": "AudioSource", "fields": {
            "clip": {"$asset": "Assets/Audio/Hit.wav"}, "loop": true, "volume": 0.25, "mute": true,
            "playOnAwake": true}}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "fields": {
            "clip": {"$asset": "Assets/Audio/Hit.wav"}, "playOnAwake": false}}]}
    ]})"), "test"));
    SetSerializedAssetResolver(previous);
    auto* speaker = SceneObject::Find("Speaker")->GetComponent<AudioSource>();
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->clip(), clip);
    EXPECT_TRUE(speaker->loop);
    EXPECT_FLOAT_EQ(speaker->volume(), 0.25f);
    EXPECT_TRUE(speaker->mute);
    // No frame has run since the objects were read, so playback began while they were being
    // created. Being muted does not hold it back.
    EXPECT_TRUE(speaker->isPlaying()) << "play on awake";
    EXPECT_FALSE(SceneObject::Find("Quiet")->GetComponent<AudioSource>()->isPlaying());
    // 1 s is twice the clip's length, so a source that did not loop would have stopped by now.
    Step(1.0);
    EXPECT_TRUE(speaker->isPlaying()) << "loops";
}

}  // namespace
}  // namespace velde::test

namespace velde::test {
namespace {

// SDL's dummy driver takes the queued mix without a sound device.
TEST_F(AudioTest, TheSdlBackEndTakesTheMixOnItsDummyDriver) {
    auto sdl = MakeSdlAudioBackend();
    // The factory gives null in a build without SDL2, and the test is then skipped, not failed.
    if (!sdl) GTEST_SKIP() << "built without SDL2";
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL picks its audio driver from SDL_AUDIODRIVER when audio starts, so the variable is set
    // before Install and removed again at the end of the test.
    ASSERT_TRUE(AudioSystem::Install(std::move(sdl)));
    EXPECT_EQ(AudioSystem::Get()->backend().name(), "sdl");
    AudioSource* source = Source(Clip({kWav, 48000, 1, 1000, 0.2}));
    source->Play();
    Step(0.2);
    EXPECT_FALSE(source->isPlaying());
    // 20 steps of 480 frames make 9600. The frame run by the fixture's constructor is not part of
    // the count.
    EXPECT_EQ(AudioSystem::Get()->mixedFrames(), 0.2 * 48000);
    EXPECT_TRUE(AudioSystem::Get()->CloseBackend());
    ::unsetenv("SDL_AUDIODRIVER");
    // The capture has been open since the fixture was built, so a single logged line of any level
    // fails the test.
    EXPECT_EQ(log_.entries().size(), 0u);
}

}  // namespace
}  // namespace velde::test

namespace velde::test {
namespace {

TEST_F(AudioTest, EachEngineHasItsOwnAudioSystem) {
    AudioSystem* mine = AudioSystem::Get();
    ASSERT_TRUE(mine);
    {
        // Building a second engine makes it the current one, and AudioSystem::Get() follows the
        // current engine. The inner scope destroys it, after which the first engine and its audio
        // system must be current again.
        Engine other(std::make_unique<ManualClock>());
        AudioSystem* theirs = AudioSystem::Get();
        ASSERT_TRUE(theirs);
        EXPECT_NE(theirs, mine);
        // A second call must give back the same system and not create another.
        EXPECT_EQ(AudioSystem::Get(), theirs);
    }
    EXPECT_EQ(AudioSystem::Get(), mine) << "found again once this engine is current again";
}

}  // namespace
}  // namespace velde::test
