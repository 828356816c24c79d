#pragma once
// Sound assets made with libsndfile, packed by the content tool, and the App booted over them
// on a manual clock: loads finish on worker threads while the clock stands still, and
// playback moves only when a test steps the clock.

#include "framework/audio/audio_manager.h"
#include "tests/engine/audio/sound_files.h"
#include "tests/framework/resource/resource_fixture.h"

#include "engine/audio/audio_source.h"
#include "engine/core/scene.h"
#include "tools/pack/packer.h"

#include <string>

namespace velde::test {

inline constexpr const char* kHit = "Assets/Audio/hit.wav";      // 0.5 s
inline constexpr const char* kBlip = "Assets/Audio/blip.wav";    // 0.1 s
inline constexpr const char* kTheme = "Assets/Audio/theme.ogg";  // 1 s, streamed
inline constexpr const char* kBroken = "Assets/Audio/broken.wav";  // no sound libsndfile reads
inline std::string PreloadPath(int i) { return "Assets/Audio/Preload/p" + std::to_string(i) + ".wav"; }

class AudioManagerTest : public ResourceTest {
protected:
    AudioManagerTest() {
        Sound(kHit, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 1000, 0.5});
        Sound(kBlip, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 2000, 0.1});
        Sound(kTheme, {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 440, 1.0});
        for (int i = 0; i < 15; ++i) Sound(PreloadPath(i), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 500, 0.01});
        project_.Write(kBroken, "RIFF....WAVEnot a sound at all");
        // The music streams.
        project_.Write("velde_pack.json", R"({"types": {".ogg": "Velde.StreamedAudioClip"}})");
        pack::PackOptions options;
        options.project = project_.path();
        options.out = packaged_.path();
        EXPECT_TRUE(pack::PackProject(options));
        SceneObject* go = SceneObject::Create("App");
        DontDestroyOnLoad(go);
        app_ = go->AddComponent<Framework::App>();
        audio_ = app_->audioManager();
        player_ = dynamic_cast<Framework::NativeAudioPlayer*>(audio_->audioPlayer());
    }

    void Sound(const std::string& path, const Tone& tone) { project_.Write(path, ToneFile(tone, scratch_ / "tone")); }

    // Moves the clock on in frames of 10 ms.
    void Step(double seconds) {
        for (int i = 0, n = static_cast<int>(std::llround(seconds / 0.01)); i < n; ++i) {
            clock_->Advance(0.01);
            engine_.RunFrame();
        }
    }

    AudioSource* ShortSource(size_t slot) const { return player_->shortPlayerList().at(slot).get(); }
    size_t ShortsPlaying() const {
        size_t n = 0;
        for (const auto& s : player_->shortPlayerList()) n += s && s->isPlaying();
        return n;
    }

    TempDir project_;
    TempDir scratch_;
    Framework::AudioManager* audio_ = nullptr;
    Framework::NativeAudioPlayer* player_ = nullptr;
};

}  // namespace velde::test
