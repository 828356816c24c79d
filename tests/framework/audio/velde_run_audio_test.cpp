// `velde run --audio-out`: a packed game whose script plays a 1 kHz clip through the audio
// manager, the mix written to a WAV file by the real executable.
#include "tests/engine/audio/sound_files.h"
#include "tests/support/velde_project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdio>
#include <string>

namespace velde::test {
namespace {

using ::testing::HasSubstr;

using Outcome = CommandOutcome;

// The scripts play the clip at the volume given, muted or not, once the game starts, and quit
// the app 45 frames after it started (the frame bound is only a guard: how many frames the boot
// takes depends on the machine).
class VeldeRunAudioTest : public testing::Test {
protected:
    void Pack(const std::string& volume, bool mute) {
        const Tone tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 1000, 0.5, 0.8};
        project_.Write("Assets/Audio/tone.wav", ToneFile(tone, project_.dir() / "scratch.wav"));
        project_.Write("Assets/Lua/Main.lua", R"lua(
function Main()
    local audio = App.Instance.audioManager
    audio.ShortVolume = )lua" + volume + R"lua(
    audio.Mute = )lua" + (mute ? "true" : "false") + R"lua(
    audio:PlayShort("Assets/Audio/tone.wav", false, function(key)
        print("[Audio] key " .. key)
        -- The run ends 45 frames (0.75 s on the stepped clock) after the sound started.
        local left = 45
        UpdateBeat:Add(function()
            left = left - 1
            if left == 0 then Application.Quit() end
        end)
    end)
end
)lua");
        const Outcome pack = project_.Pack();
        ASSERT_EQ(pack.code, 0) << pack.output;
    }
    Outcome Run(const std::string& options) { return project_.Run("--fps 0 --frames 3000 " + options); }
    // The first and one past the last frame that is not silent on the left channel.
    static std::pair<size_t, size_t> Sounding(const WavData& wav) {
        size_t first = wav.frames(), last = 0;
        for (size_t i = 0; i < wav.frames(); ++i)
            if (wav.samples[i * 2] != 0.0f) {
                first = std::min(first, i);
                last = i + 1;
            }
        return {first, last};
    }
    VeldeProject project_;  // no settings: the run's defaults
};

TEST_F(VeldeRunAudioTest, AClipAtHalfVolumeHasHalfItsRmsInTheFile) {
    ASSERT_NO_FATAL_FAILURE(Pack("0.5", false));
    const std::string file = project_.Path("mix.wav");
    const Outcome run = Run("--audio-out '" + file + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[Audio] key 2"));
    EXPECT_THAT(run.output, HasSubstr("Audio of the run written to " + file));
    WavData wav;
    ASSERT_TRUE(ReadWav(file, wav));
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames() % 800, 0u) << "whole frames of 1/60 s";
    auto [first, last] = Sounding(wav);
    ASSERT_LT(first, last);
    EXPECT_LE(last + 10 * 800, wav.frames()) << "the run went on after the clip";
    // A sine starts at 0, so the sound starts one frame before the first non-zero sample.
    EXPECT_NEAR(static_cast<double>(last - first), 24000.0, 2.0) << "the clip's 0.5 s";
    const double expected = 0.8 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(wav, 0, first, first + 24000), expected, expected * 0.01);
    EXPECT_NEAR(Rms(wav, 1, first, first + 24000), expected, expected * 0.01);
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

TEST_F(VeldeRunAudioTest, AMutedRunWritesSilence) {
    ASSERT_NO_FATAL_FAILURE(Pack("1.0", true));
    const std::string file = project_.Path("mute.wav");
    const Outcome run = Run("--audio-out '" + file + "'");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[Audio] key 2"));
    WavData wav;
    ASSERT_TRUE(ReadWav(file, wav));
    EXPECT_GE(wav.frames(), 45u * 800);
    EXPECT_EQ(Rms(wav, 0, 0, wav.frames()), 0.0);
    EXPECT_EQ(Rms(wav, 1, 0, wav.frames()), 0.0);
}

TEST_F(VeldeRunAudioTest, AnOutputThatCannotBeWrittenFailsTheRunAndLeavesNoFile) {
    ASSERT_NO_FATAL_FAILURE(Pack("0.5", false));
    const std::string file = project_.Path("no/such/dir/mix.wav");
    const Outcome run = Run("--audio-out '" + file + "'");
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[Error] Audio output " + file + ": cannot write the file"));
    EXPECT_FALSE(std::filesystem::exists(file));
    const Outcome both = Run("--audio sdl --audio-out '" + project_.Path("x.wav") + "'");
    EXPECT_NE(both.code, 0) << "the two outputs exclude each other";
    const Outcome sdl = Run("--audio sdl");
    EXPECT_EQ(sdl.code, 0) << sdl.output << " (without a device SDL falls back to the null back end)";
}

}  // namespace
}  // namespace velde::test
