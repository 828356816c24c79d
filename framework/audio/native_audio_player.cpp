/*
 * Plays music and short sounds by running each load as a coroutine task on the owning
 * AudioManager. A play request asks the resource manager for the clip, waits at least one frame,
 * then picks its source, takes a new key and reports it. Preloads run as chains that pull paths
 * from one shared queue until it is empty, and the last to finish calls the waiting handlers.
 * Tasks resume after arbitrary changes, so they check _isDestroyed before touching sources or
 * callbacks. Init must come first, since it makes the sources, and loads need a manager from
 * SetAudioManager.
 */
#include "framework/audio/audio_manager.h"
#include "framework/audio/audio_player.h"

#include "framework/base/services.h"
#include "framework/resource/resource_manager.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace Framework {

namespace {

velde::AudioSource* AddSource(velde::SceneObject* obj, bool loop, float volume, bool mute) {
    auto* source = obj->AddComponent<velde::AudioSource>();
    source->loop = loop;
    source->SetVolume(volume);
    source->mute = mute;
    source->playOnAwake = false;
    return source;
}

// The clip of a finished request, registered to user; loads its sample data when the clip
// neither preloads it nor streams.
velde::AudioClip* TakeClip(const ResourceManager::AssetWrapCreateRequest* request, velde::SceneObject* user) {
    const auto& wrap = request ? request->assetWrap() : nullptr;
    velde::AudioClip* clip = wrap ? wrap->ToAsset<velde::AudioClip>(user) : nullptr;
    // Streaming clips are left out because they read their data while playing; a clip that
    // preloads has its data requested already.
    if (clip && !clip->preloadAudioData() && clip->loadType() != velde::AudioClipLoadType::Streaming)
        clip->LoadAudioData();
    return clip;
}

// Returns null when there is no resource manager. Callers pass that on: LoadDone and TakeClip both
// accept a null request, so a failed load still goes through the normal completion path.
std::shared_ptr<ResourceManager::AssetWrapCreateRequest> RequestClip(const std::string& path) {
    ResourceManager* resources = Services::Current().resourceManager.get();
    if (!resources) {
        velde::Log::Error("Audio {0}: no resource manager to load it", path);
        return nullptr;
    }
    return resources->LoadAssetByPathAsync(path, velde::AudioClip::kTypeName);
}

// Completes on a later frame, also for a clip the resource manager has cached (its request is
// done at once): a request never completes inside the call that made it.
velde::Task LoadDone(std::shared_ptr<ResourceManager::AssetWrapCreateRequest> request) {
    co_await velde::NextFrame();
    if (request) co_await request;
}

}  // namespace

void NativeAudioPlayer::Init() {
    velde::SceneObject* root = velde::SceneObject::Create("AudioPlayer");
    if (AppRoot* app = Services::Current().app()) {
        app->AddDontDestroyOnLoad(root);
    } else {
        velde::DontDestroyOnLoad(root);
    }
    _audioRoot = root;
    velde::SceneObject* shortRoot = velde::SceneObject::Create("ShortPlayer", root->transform());
    _shortRoot = shortRoot;
    // The two lists run in parallel: entry i of _shortAudioKeyList is the key last started on
    // source i, with 0 for none.
    for (int32_t i = 0; i < _shortPlayerCount; ++i) {
        _shortPlayerList.emplace_back(AddSource(shortRoot, false, _shortVolume, _mute));
        _shortAudioKeyList.push_back(0);
    }
    velde::SceneObject* bgmRoot = velde::SceneObject::Create("BgmPlayer", root->transform());
    _bgmRoot = bgmRoot;
    _bgmPlayer = AddSource(bgmRoot, true, _bgmVolume, _mute);
}

void NativeAudioPlayer::SetAudioManager(AudioManager* audioManager) { _audioManager = audioManager; }

// The source is untouched until the clip is ready, so earlier music goes on playing during the
// load. A failed load sets a null clip and still uses up and reports a key.
velde::Task NativeAudioPlayer::BgmLoad(std::shared_ptr<NativeAudioPlayer> self, std::string bgm, PlayNotify notify) {
    auto request = RequestClip(bgm);
    velde::Task loaded = LoadDone(request);
    co_await loaded;
    if (self->_isDestroyed) co_return;
    // The task is about to finish, so its handle is forgotten; a later PlayBgm then has no stale
    // task to stop.
    self->_bgmLoadTask.reset();
    // Raised before use, so the first play gets 2. Keys are given out as loads complete: if a
    // short sound requested second loads first, it gets 2 and the music gets 3.
    self->_audioKey += 1;
    self->_bgmAudioKey = self->_audioKey;
    if (velde::AudioSource* source = self->_bgmPlayer.get()) {
        source->SetClip(TakeClip(request.get(), self->_bgmRoot.get()));
        source->Play();
    }
    if (notify) notify(self->_audioKey);
}

void NativeAudioPlayer::PlayBgm(const std::string& bgm, PlayNotify OnPlayNotify) {
    AudioManager* owner = _audioManager.get();
    if (_bgmLoadTask) {
        if (owner) owner->StopTask(*_bgmLoadTask);
        _bgmLoadTask.reset();
    }
    // Checked after the cancellation, so the pending handle is cleared even when the manager is
    // gone.
    if (!owner) return;
    // The load completes on a later frame at the earliest, so the handle is remembered first.
    velde::TaskHandle handle = owner->StartTask(BgmLoad(shared_from_this(), bgm, std::move(OnPlayNotify)));
    if (handle.id != 0) _bgmLoadTask = handle;
}

void NativeAudioPlayer::StopBgm() {
    if (velde::AudioSource* source = _bgmPlayer.get()) source->Stop();
    _bgmAudioKey = 0;
}

velde::Task NativeAudioPlayer::ShortLoad(std::shared_ptr<NativeAudioPlayer> self, std::string sound, bool loop,
                                         PlayNotify notify) {
    auto request = RequestClip(sound);
    velde::Task loaded = LoadDone(request);
    co_await loaded;
    if (self->_isDestroyed) co_return;
    // The slot is chosen after the load, when the sources' state is current. With sources 0 and 1
    // playing, slot becomes 2; with all seven playing it stays -1 and only the key advances.
    int slot = -1;
    for (size_t i = 0; i < self->_shortPlayerList.size(); ++i) {
        velde::AudioSource* source = self->_shortPlayerList[i].get();
        if (source && !source->isPlaying()) {
            slot = static_cast<int>(i);
            break;
        }
    }
    self->_audioKey += 1;
    if (slot >= 0) {
        velde::AudioSource* source = self->_shortPlayerList[static_cast<size_t>(slot)].get();
        source->SetClip(TakeClip(request.get(), self->_shortRoot.get()));
        // Set on every play because sources are reused, and the previous sound may have left the
        // opposite value.
        source->loop = loop;
        source->Play();
        self->_shortAudioKeyList[static_cast<size_t>(slot)] = self->_audioKey;
    }
    if (notify) notify(self->_audioKey);
}

void NativeAudioPlayer::PlayShort(const std::string& sound, bool loop, PlayNotify OnPlayNotify) {
    if (AudioManager* owner = _audioManager.get())
        owner->StartTask(ShortLoad(shared_from_this(), sound, loop, std::move(OnPlayNotify)));
}

// A key stays listed after its sound ends, until the slot is reused or stopped. Once the slot is
// reused, the old key matches nothing and the newer sound is left alone.
void NativeAudioPlayer::StopShort(int32_t audioKey) {
    for (size_t i = 0; i < _shortAudioKeyList.size(); ++i) {
        if (_shortAudioKeyList[i] != audioKey) continue;
        velde::AudioSource* source = i < _shortPlayerList.size() ? _shortPlayerList[i].get() : nullptr;
        if (!source) return;
        source->Stop();
        _shortAudioKeyList[i] = 0;
        return;
    }
}

void NativeAudioPlayer::StopAllAudio() {
    if (velde::AudioSource* source = _bgmPlayer.get()) source->Stop();
    for (size_t i = 0; i < _shortPlayerList.size(); ++i) {
        if (velde::AudioSource* source = _shortPlayerList[i].get()) source->Stop();
        if (i < _shortAudioKeyList.size()) _shortAudioKeyList[i] = 0;
    }
}

// Keys are kept, so a paused short sound can still be stopped through StopShort.
void NativeAudioPlayer::Pause() {
    if (velde::AudioSource* source = _bgmPlayer.get()) source->Pause();
    for (auto& ref : _shortPlayerList)
        if (velde::AudioSource* source = ref.get()) source->Pause();
}

void NativeAudioPlayer::UnPause() {
    if (velde::AudioSource* source = _bgmPlayer.get()) source->UnPause();
    for (auto& ref : _shortPlayerList)
        if (velde::AudioSource* source = ref.get()) source->UnPause();
}

// The value is stored as well as applied, so it also holds before Init, which creates the sources
// from the stored settings.
void NativeAudioPlayer::set_BgmVolume(float value) {
    _bgmVolume = value;
    if (velde::AudioSource* source = _bgmPlayer.get()) source->SetVolume(value);
}

void NativeAudioPlayer::set_ShortVolume(float value) {
    _shortVolume = value;
    for (auto& ref : _shortPlayerList)
        if (velde::AudioSource* source = ref.get()) source->SetVolume(value);
}

void NativeAudioPlayer::set_Mute(bool value) {
    _mute = value;
    if (velde::AudioSource* source = _bgmPlayer.get()) source->mute = value;
    for (auto& ref : _shortPlayerList)
        if (velde::AudioSource* source = ref.get()) source->mute = value;
}

velde::Task NativeAudioPlayer::PreLoad(std::shared_ptr<NativeAudioPlayer> self, std::string path) {
    ++self->_preLoadsRunning;
    // The resource manager keeps the clip in its cache until its release pass drops it.
    auto request = RequestClip(path);
    velde::Task loaded = LoadDone(request);
    co_await loaded;
    // Lowered before PreLoadDrained runs; otherwise the last task would count itself as in flight
    // and the handlers would never be called.
    --self->_preLoadsRunning;
    if (self->_isDestroyed) co_return;
    // Failed paths are skipped in the total: three paths with one failure report 2.
    if (request && request->assetWrap()) ++self->_preLoadedCount;
    // Each finished load starts the next one. With eight paths, five start and three wait; the
    // first three completions each take one, and the later ones find the queue empty. Only the
    // eighth sees no load running and reports 8.
    if (!self->StartPreLoad()) self->PreLoadDrained();
}

bool NativeAudioPlayer::StartPreLoad() {
    AudioManager* owner = _audioManager.get();
    if (!owner || !_preLoadQueue || _preLoadQueue->empty()) return false;
    std::string path = std::move(_preLoadQueue->front());
    _preLoadQueue->pop_front();
    owner->StartTask(PreLoad(shared_from_this(), std::move(path)));
    return true;
}

void NativeAudioPlayer::PreLoadDrained() {
    if (_preLoadsRunning > 0 || (_preLoadQueue && !_preLoadQueue->empty())) return;
    // Handlers and count are taken out before any call, so a handler may call PreLoadAudios and
    // begin a new batch without disturbing this loop. Overlapping requests share one batch, and
    // their handlers all receive the same total.
    auto handlers = std::move(_preLoadHandlers);
    _preLoadHandlers.clear();
    const int32_t loaded = _preLoadedCount;
    _preLoadedCount = 0;
    for (auto& handler : handlers) handler(loaded);
}

void NativeAudioPlayer::PreLoadAudios(const std::vector<std::string>* audioAssetArray, CompleteHandler completeHandler) {
    if (!audioAssetArray) return;
    if (!_preLoadQueue) _preLoadQueue = std::make_unique<std::deque<std::string>>();
    _preLoadQueue->insert(_preLoadQueue->end(), audioAssetArray->begin(), audioAssetArray->end());
    if (completeHandler) _preLoadHandlers.push_back(std::move(completeHandler));
    for (int32_t started = 0; started < _maxLoadCount; ++started)
        if (!StartPreLoad()) break;
    // Covers the case where nothing was started, such as an empty array, since no task would then
    // finish and call the handler.
    PreLoadDrained();
}

void NativeAudioPlayer::UnloadUnusedAssets() {
    for (auto& ref : _shortPlayerList) {
        velde::AudioSource* source = ref.get();
        if (!source || source->isPlaying() || !source->clip()) continue;
        // The sample data is freed first, while the source still leads to the clip.
        source->clip()->UnloadAudioData();
        source->SetClip(nullptr);
    }
}

void NativeAudioPlayer::Dispose() {
    // Tasks in flight see this flag when they resume and return early. Clearing the manager and
    // the queue below also keeps new loads from starting.
    _isDestroyed = true;
    // The objects themselves go with the application root's kept list.
    _audioRoot = nullptr;
    _shortRoot = nullptr;
    _bgmRoot = nullptr;
    _shortPlayerList.clear();
    _bgmPlayer = nullptr;
    _preLoadQueue.reset();
    _preLoadHandlers.clear();
    _audioManager = nullptr;
}

}  // namespace Framework
