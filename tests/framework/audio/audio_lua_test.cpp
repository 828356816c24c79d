// The audio manager as the scripts see it, through the App.
#include "tests/engine/audio/sound_files.h"
#include "tests/framework/app/lua_agent_fixture.h"

#include "framework/audio/audio_manager.h"

#include "engine/audio/audio_source.h"

namespace velde::test {
namespace {

TEST_F(LuaAgentTest, ScriptsPlayAndTuneSoundThroughTheAudioManager) {
    project_.Write("Assets/Audio/hit.wav", ToneFile({SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 1000, 0.5}, persistent_ / "t"));
    Script("Main.lua", R"lua(
function Main()
    local audio = App.Instance.audioManager
    Result = {}
    audio.ShortVolume = 0.25
    audio.BgmVolume = 0.5
    audio.Mute = true
    audio:PreLoadAudios(nil, nil)
    audio:PreLoadAudios({"Assets/Audio/hit.wav"}, function(loaded) Result.preloaded = loaded end)
    audio:PlayShort("Assets/Audio/hit.wav", true, function(key) Result.short = key end)
    audio:PlayBgm("Assets/Audio/hit.wav")
    audio:PlayBgm("Assets/Audio/hit.wav", function(key) Result.bgm = key end)
end
function Check()
    local audio = App.Instance.audioManager
    return table.concat({tostring(audio.ShortVolume), tostring(audio.BgmVolume), tostring(audio.Mute),
                         tostring(Result.preloaded), tostring(Result.short), tostring(Result.bgm)}, "|")
end
function StopIt(key) App.Instance.audioManager:StopShort(key) end
)lua");
    Framework::LuaAgent* agent = Boot();
    ASSERT_TRUE(agent);
    // The clips load in the background, so the script's table fills over several frames. Check
    // prints an unset field as nil, and the loop runs frames until no nil is left. The bound of
    // 300 makes a lost callback end in the failed comparison below instead of a hang.
    for (int i = 0; i < 300 && agent->InvokeGlobalFunction<std::string>("Check").find("nil") != std::string::npos; ++i)
        Frames(1);
    // The volumes and mute read back as set; then 1 is the number of clips preloaded, and 2 and 3
    // are play keys. The first PlayBgm is replaced by the second in the same frame and takes no
    // key, so the music gets 3 and not 4.
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Check"), "0.25|0.5|true|1|2|3");
    auto* player = dynamic_cast<Framework::NativeAudioPlayer*>(app_->audioManager()->audioPlayer());
    ASSERT_TRUE(player);
    AudioSource* shortSource = player->shortPlayerList()[0].get();
    EXPECT_TRUE(shortSource->isPlaying());
    EXPECT_TRUE(shortSource->loop);
    EXPECT_TRUE(shortSource->mute);
    EXPECT_FLOAT_EQ(shortSource->volume(), 0.25f);
    EXPECT_FLOAT_EQ(player->bgmPlayer()->volume(), 0.5f);
    // 2 is the key the short sound was given above. The sound loops, so it would not end by
    // itself.
    agent->CallGlobalFunction("StopIt", 2);
    EXPECT_FALSE(shortSource->isPlaying());
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
