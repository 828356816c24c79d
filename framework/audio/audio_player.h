#pragma once
// The players behind AudioManager.
//
// AudioPlayer is the exchangeable interface with do-nothing defaults. Its three properties
// (BgmVolume, ShortVolume, Mute) are plain stored values, zero until set; a player that
// changes what they do overrides the get_/set_ hooks. NativeAudioPlayer plays through the
// engine's audio sources: one looping music source and a pool of seven short-sound sources,
// all loads running as frame tasks on the owning AudioManager. MiniGameAudioPlayer (for builds
// hosted by a mini-game host) only keeps its values; nothing creates it by default.
//
// Play requests report a key through OnPlayNotify: keys start at 2 and rise by one per play
// request, music and short sounds sharing the counter; StopShort takes such a key.

#include "framework/base/disposable.h"

#include "engine/core/object.h"
#include "engine/core/task.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velde {
class AudioSource;
class SceneObject;
}  // namespace velde

namespace Framework {
class AudioManager;
}

class AudioPlayer : public Framework::IDisposable {
public:
    using PlayNotify = std::function<void(int32_t audioKey)>;
    using CompleteHandler = std::function<void(int32_t)>;

    ~AudioPlayer() override = default;

    virtual void Init() {}
    virtual void SetAudioManager(Framework::AudioManager* /*audioManager*/) {}
    // A null array does nothing.
    virtual void PreLoadAudios(const std::vector<std::string>* /*audioAssetArray*/, CompleteHandler /*completeHandler*/) {}
    virtual void PlayBgm(const std::string& /*bgm*/, PlayNotify /*OnPlayNotify*/) {}
    virtual void StopBgm() {}
    virtual void PlayShort(const std::string& /*sound*/, bool /*loop*/, PlayNotify /*OnPlayNotify*/) {}
    virtual void StopShort(int32_t /*audioKey*/) {}
    virtual void StopAllAudio() {}
    float BgmVolume() const { return get_BgmVolume(); }
    void SetBgmVolume(float value) { set_BgmVolume(value); }
    float ShortVolume() const { return get_ShortVolume(); }
    void SetShortVolume(float value) { set_ShortVolume(value); }
    bool Mute() const { return get_Mute(); }
    void SetMute(bool value) { set_Mute(value); }
    virtual void Pause() {}
    virtual void UnPause() {}
    virtual void UnloadUnusedAssets() {}
    void Dispose() override {}

protected:
    virtual float get_BgmVolume() const { return _baseBgmVolume; }
    virtual void set_BgmVolume(float value) { _baseBgmVolume = value; }
    virtual float get_ShortVolume() const { return _baseShortVolume; }
    virtual void set_ShortVolume(float value) { _baseShortVolume = value; }
    virtual bool get_Mute() const { return _baseMute; }
    virtual void set_Mute(bool value) { _baseMute = value; }

private:
    float _baseBgmVolume = 0.0f;
    float _baseShortVolume = 0.0f;
    bool _baseMute = false;
};

// Keeps volume and mute values and plays nothing. Its own BgmVolume, ShortVolume and Mute
// store into its fields; they hide the base's properties rather than override them, so
// through an AudioPlayer (as AudioManager holds it) the base's stored values are read.
class MiniGameAudioPlayer : public AudioPlayer {
public:
    void Init() override {}
    void SetAudioManager(Framework::AudioManager* audioManager) override { _audioManager = audioManager; }
    void PreLoadAudios(const std::vector<std::string>*, CompleteHandler) override {}
    void PlayBgm(const std::string&, PlayNotify) override {}
    void StopBgm() override {}
    void PlayShort(const std::string&, bool, PlayNotify) override {}
    void StopShort(int32_t) override {}
    void StopAllAudio() override {}
    void Pause() override {}
    void UnPause() override {}
    void UnloadUnusedAssets() override {}
    void Dispose() override {
        _audioManager = nullptr;
        _isDestroyed = true;
    }

    float BgmVolume() const { return _bgmVolume; }
    void SetBgmVolume(float value) { _bgmVolume = value; }
    float ShortVolume() const { return _shortVolume; }
    void SetShortVolume(float value) { _shortVolume = value; }
    bool Mute() const { return _mute; }
    void SetMute(bool value) { _mute = value; }

    bool isDestroyed() const { return _isDestroyed; }
    Framework::AudioManager* audioManager() const { return _audioManager; }
    // Kept like the native player's; nothing plays, so they keep their first values.
    int32_t audioKey() const { return _audioKey; }
    int32_t shortPlayerCount() const { return _shortPlayerCount; }
    int32_t bgmAudioKey() const { return _bgmAudioKey; }
    const std::vector<int32_t>& shortAudioKeyList() const { return _shortAudioKeyList; }

private:
    int32_t _audioKey = 1;
    bool _isDestroyed = false;
    float _bgmVolume = 1.0f;
    float _shortVolume = 1.0f;
    bool _mute = false;
    int32_t _shortPlayerCount = 7;
    int32_t _bgmAudioKey = 0;
    std::vector<int32_t> _shortAudioKeyList;
    Framework::AudioManager* _audioManager = nullptr;
};

namespace Framework {

class NativeAudioPlayer : public AudioPlayer, public std::enable_shared_from_this<NativeAudioPlayer> {
public:
    static constexpr int32_t kMaxLoadCount = 5;
    static constexpr int32_t kShortPlayerCount = 7;

    // Makes "AudioPlayer" (kept across scene loads by the application root) with its
    // "ShortPlayer" and "BgmPlayer" children and their sources.
    void Init() override;
    void SetAudioManager(AudioManager* audioManager) override;
    // Queues the paths and starts up to five more preload chains that drain the shared queue.
    // completeHandler is called once the queue is drained and no preload is in flight, with
    // the number of clips loaded since the previous such moment.
    void PreLoadAudios(const std::vector<std::string>* audioAssetArray, CompleteHandler completeHandler) override;
    // A music load still in flight is stopped: its sound never plays, its callback never runs.
    void PlayBgm(const std::string& bgm, PlayNotify OnPlayNotify) override;
    // A music load in flight is not cancelled: it plays when it completes.
    void StopBgm() override;
    // With all seven sources busy the sound is dropped; its key is still reported.
    void PlayShort(const std::string& sound, bool loop, PlayNotify OnPlayNotify) override;
    void StopShort(int32_t audioKey) override;
    void StopAllAudio() override;
    void Pause() override;
    void UnPause() override;
    // Frees the sample data of the short sources that are not playing and clears their clip.
    void UnloadUnusedAssets() override;
    void Dispose() override;

    // What tests and tools look at.
    int32_t audioKey() const { return _audioKey; }
    int32_t bgmAudioKey() const { return _bgmAudioKey; }
    bool isDestroyed() const { return _isDestroyed; }
    velde::SceneObject* audioRoot() const { return _audioRoot.get(); }
    velde::AudioSource* bgmPlayer() const { return _bgmPlayer.get(); }
    const std::vector<velde::Ref<velde::AudioSource>>& shortPlayerList() const { return _shortPlayerList; }
    const std::vector<int32_t>& shortAudioKeyList() const { return _shortAudioKeyList; }
    bool bgmLoading() const { return _bgmLoadTask.has_value(); }
    // Paths waiting to be preloaded (0 also when no queue was made yet), and preload loads in
    // flight.
    size_t preLoadQueueCount() const { return _preLoadQueue ? _preLoadQueue->size() : 0; }
    int32_t preLoadsRunning() const { return _preLoadsRunning; }

protected:
    float get_BgmVolume() const override { return _bgmVolume; }
    void set_BgmVolume(float value) override;
    float get_ShortVolume() const override { return _shortVolume; }
    void set_ShortVolume(float value) override;
    bool get_Mute() const override { return _mute; }
    void set_Mute(bool value) override;

private:
    // Each task holds the player, so a player dropped while loads are in flight stays valid;
    // a load that completes after Dispose does nothing and calls nothing.
    static velde::Task BgmLoad(std::shared_ptr<NativeAudioPlayer> self, std::string bgm, PlayNotify notify);
    static velde::Task ShortLoad(std::shared_ptr<NativeAudioPlayer> self, std::string sound, bool loop,
                                 PlayNotify notify);
    static velde::Task PreLoad(std::shared_ptr<NativeAudioPlayer> self, std::string path);
    // Starts a preload of the next queued path; false when the queue is empty.
    bool StartPreLoad();
    // With the queue empty and no preload in flight: calls the waiting complete handlers.
    void PreLoadDrained();

    int32_t _audioKey = 1;
    bool _isDestroyed = false;
    velde::Ref<velde::SceneObject> _audioRoot;
    velde::Ref<velde::SceneObject> _shortRoot;
    velde::Ref<velde::SceneObject> _bgmRoot;
    float _bgmVolume = 1.0f;
    float _shortVolume = 1.0f;
    bool _mute = false;
    int32_t _maxLoadCount = kMaxLoadCount;
    int32_t _shortPlayerCount = kShortPlayerCount;
    std::vector<velde::Ref<velde::AudioSource>> _shortPlayerList;
    std::vector<int32_t> _shortAudioKeyList;
    velde::Ref<velde::AudioSource> _bgmPlayer;
    int32_t _bgmAudioKey = 0;
    std::optional<velde::TaskHandle> _bgmLoadTask;
    std::unique_ptr<std::deque<std::string>> _preLoadQueue;
    velde::Ref<AudioManager> _audioManager;
    int32_t _preLoadsRunning = 0;
    std::vector<CompleteHandler> _preLoadHandlers;
    int32_t _preLoadedCount = 0;
};

}  // namespace Framework
