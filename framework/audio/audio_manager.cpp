/*
 * Puts a replaceable player behind a behaviour that other code finds through Services. Awake
 * registers the manager and installs a NativeAudioPlayer; from then on requests pass straight to
 * the player, which holds the sources, keys and queues. The manager's own state is just the player
 * pointer, and it may be null before Awake or after Dispose, so the forwarding calls test it
 * first. In that state requests are dropped together with their callbacks, and the getters return
 * 0 or false.
 */
#include "framework/audio/audio_manager.h"

#include "framework/base/services.h"

#include "engine/audio/audio_system.h"

namespace Framework {

void AudioManager::Awake() {
    // Clip types are known before the first load; the mixer exists from here on.
    velde::AudioSystem::Get();
    Services::Current().audioManager = this;
    SetAudioPlayer(std::make_shared<NativeAudioPlayer>());
}

void AudioManager::OnDestroy() {
    // Clears the entry only while it still names this object, so destroying an old manager doesn't
    // unregister one that has since taken its place.
    if (Services::Current().audioManager.get() == this) Services::Current().audioManager = nullptr;
}

// A null player is accepted and leaves the manager silent, as after Dispose. SetAudioManager comes
// before Init so that a player's Init can already use its manager.
void AudioManager::SetAudioPlayer(std::shared_ptr<AudioPlayer> player) {
    // The old player is disposed, not just released, because load tasks in flight share ownership
    // of it and would otherwise finish as if it were still in use.
    if (_audioPlayer) _audioPlayer->Dispose();
    _audioPlayer = std::move(player);
    if (!_audioPlayer) return;
    _audioPlayer->SetAudioManager(this);
    _audioPlayer->Init();
}

void AudioManager::PlayBgm(const std::string& bgm, AudioPlayer::PlayNotify OnPlayNotify) {
    if (_audioPlayer) _audioPlayer->PlayBgm(bgm, std::move(OnPlayNotify));
}
void AudioManager::StopBgm() {
    if (_audioPlayer) _audioPlayer->StopBgm();
}
void AudioManager::PlayShort(const std::string& sound, bool loop, AudioPlayer::PlayNotify OnPlayNotify) {
    if (_audioPlayer) _audioPlayer->PlayShort(sound, loop, std::move(OnPlayNotify));
}
void AudioManager::StopShort(int32_t audioKey) {
    if (_audioPlayer) _audioPlayer->StopShort(audioKey);
}
void AudioManager::StopAllAudio() {
    if (_audioPlayer) _audioPlayer->StopAllAudio();
}
void AudioManager::PreLoadAudios(const std::vector<std::string>* audioAssetArray,
                                 AudioPlayer::CompleteHandler completeHandler) {
    // Without a player the handler is destroyed uncalled, so a caller waiting for it gets no
    // answer.
    if (_audioPlayer) _audioPlayer->PreLoadAudios(audioAssetArray, std::move(completeHandler));
}
void AudioManager::Pause() {
    if (_audioPlayer) _audioPlayer->Pause();
}
void AudioManager::UnPause() {
    if (_audioPlayer) _audioPlayer->UnPause();
}
void AudioManager::UnloadUnusedAssets() {
    if (_audioPlayer) _audioPlayer->UnloadUnusedAssets();
}
void AudioManager::Dispose() {
    if (_audioPlayer) _audioPlayer->Dispose();
    // Releases only the manager's share; a load in flight keeps the player object alive until its
    // task ends.
    _audioPlayer.reset();
}

float AudioManager::BgmVolume() const { return _audioPlayer ? _audioPlayer->BgmVolume() : 0.0f; }
void AudioManager::SetBgmVolume(float value) {
    if (_audioPlayer) _audioPlayer->SetBgmVolume(value);
}
float AudioManager::ShortVolume() const { return _audioPlayer ? _audioPlayer->ShortVolume() : 0.0f; }
void AudioManager::SetShortVolume(float value) {
    if (_audioPlayer) _audioPlayer->SetShortVolume(value);
}
bool AudioManager::Mute() const { return _audioPlayer && _audioPlayer->Mute(); }
void AudioManager::SetMute(bool value) {
    if (_audioPlayer) _audioPlayer->SetMute(value);
}

}  // namespace Framework
