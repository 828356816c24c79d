#pragma once
// The scripts' way to sound: a behaviour on the application root's object that forwards every
// call to its player (a NativeAudioPlayer, made when the behaviour is created) and runs the
// player's loads as its own frame tasks, which end when the behaviour is destroyed.

#include "framework/audio/audio_player.h"

#include "engine/core/behaviour.h"

#include <memory>

namespace Framework {

class AudioManager : public velde::Behaviour {
public:
    AudioManager() = default;
    AudioManager(const AudioManager&) = delete;

    void Awake() override;
    void OnDestroy() override;

    void PlayBgm(const std::string& bgm, AudioPlayer::PlayNotify OnPlayNotify = {});
    void StopBgm();
    void PlayShort(const std::string& sound, bool loop, AudioPlayer::PlayNotify OnPlayNotify = {});
    void StopShort(int32_t audioKey);
    void StopAllAudio();
    void PreLoadAudios(const std::vector<std::string>* audioAssetArray, AudioPlayer::CompleteHandler completeHandler = {});
    void Pause();
    void UnPause();
    void UnloadUnusedAssets();
    // Disposes the player and drops it; later calls do nothing.
    void Dispose();

    float BgmVolume() const;
    void SetBgmVolume(float value);
    float ShortVolume() const;
    void SetShortVolume(float value);
    bool Mute() const;
    void SetMute(bool value);

    // The player in use (null after Dispose). Replacing it disposes the old one and gives the
    // new one this manager, then Init.
    AudioPlayer* audioPlayer() const { return _audioPlayer.get(); }
    void SetAudioPlayer(std::shared_ptr<AudioPlayer> player);

private:
    std::shared_ptr<AudioPlayer> _audioPlayer;
};

}  // namespace Framework
