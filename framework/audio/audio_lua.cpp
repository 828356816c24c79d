// Sound for the scripts, through the application root's audio manager:
//
//   local audio = App.Instance.audioManager
//   audio:PlayBgm("Assets/Audio/theme.ogg")
//   audio:PlayShort("Assets/Audio/hit.wav", false, function(key) lastHit = key end)
//   audio:StopShort(lastHit)
//   audio:PreLoadAudios({"Assets/Audio/a.wav", "Assets/Audio/b.wav"}, function(loaded) end)
//   audio.BgmVolume = 0.5; audio.Mute = true
#include "framework/audio/audio_lua.h"
#include "framework/audio/audio_manager.h"

#include "lua/binding.h"
#include "lua/keep_function.h"

#include <optional>

namespace Framework {

// Callbacks reach the player as std::function values made by KeepFunction from the script's
// FunctionRef. They have to outlast the script call, because the player usually runs them from a
// frame task after that call has returned. Lambdas stand in where an argument needs this
// conversion; the plain calls bind the member directly.
void RegisterAudioBindings(velde::lua::State& state) {
    using velde::lua::FunctionRef;
    using velde::lua::KeepFunction;
    using M = AudioManager;
    velde::lua::Class<M>(state, "AudioManager")
        .Base<velde::Behaviour>()
        .Method("PlayBgm",
                [](M& m, const std::string& bgm, FunctionRef OnPlayNotify) {
                    // The callback gets the key once the music has loaded, not when the script
                    // asks for it, so a script can't rely on the key being set straight after
                    // PlayBgm returns.
                    m.PlayBgm(bgm, KeepFunction<int32_t>(std::move(OnPlayNotify), "AudioManager OnPlayNotify"));
                },
                {"bgm", "OnPlayNotify"})
        .Method("StopBgm", &M::StopBgm)
        .Method("PlayShort",
                [](M& m, const std::string& sound, bool loop, FunctionRef OnPlayNotify) {
                    m.PlayShort(sound, loop,
                                KeepFunction<int32_t>(std::move(OnPlayNotify), "AudioManager OnPlayNotify"));
                },
                {"sound", "loop", "OnPlayNotify"})
        .Method("StopShort", &M::StopShort, {"audioKey"})
        .Method("StopAllAudio", &M::StopAllAudio)
        .Method("PreLoadAudios",
                [](M& m, std::optional<std::vector<std::string>> audioAssetArray, FunctionRef completeHandler) {
                    // A missing array becomes a null pointer, which the native player ignores
                    // without running the handler. An empty table is different: it queues nothing,
                    // and its handler runs inside this call with 0 when no other preload is
                    // pending. The pointer refers to this lambda's own parameter, which is enough
                    // because the player copies the paths before returning.
                    m.PreLoadAudios(audioAssetArray ? &*audioAssetArray : nullptr,
                                    KeepFunction<int32_t>(std::move(completeHandler), "AudioManager completeHandler"));
                },
                {"audioAssetArray", "completeHandler"})
        .Method("Pause", &M::Pause)
        .Method("UnPause", &M::UnPause)
        .Method("UnloadUnusedAssets", &M::UnloadUnusedAssets)
        .Method("Dispose", &M::Dispose)
        .Property("BgmVolume", &M::BgmVolume, [](M& m, float v) { m.SetBgmVolume(v); })
        .Property("ShortVolume", &M::ShortVolume, [](M& m, float v) { m.SetShortVolume(v); })
        .Property("Mute", &M::Mute, [](M& m, bool v) { m.SetMute(v); });
}

}  // namespace Framework
