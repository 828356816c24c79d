/*
 * Turns elapsed engine time into output frames and hands them to a back end. Get finds or creates
 * the current engine's system, Awake hooks Mix into the frame, and Mix works out how many frames
 * are due, lets MixInto sum the playing sources into one buffer and writes it block by block.
 * Sources are held as plain pointers, so a source must be taken out through Remove before it dies.
 * Once closed_ is set, Mix still moves time and sources on but writes nothing.
 */
#include "engine/audio/audio_system.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"

#include <algorithm>
#include <cmath>

namespace velde {

namespace {

// Mixed a block at a time, so a long frame needs no large buffer.
constexpr size_t kBlockFrames = 4096;

// The system of the current engine: the Ref empties when its object is destroyed, and the
// engine pointer tells one engine's system from another's.
struct Current {
    Ref<AudioSystem> system;
    Engine* engine = nullptr;
};
Current& CurrentSystem() {
    static Current current;
    return current;
}

}  // namespace

AudioSystem::AudioSystem() : backend_(MakeNullAudioBackend()) {}

// Closes the back end if OnDestroy has not already done so; closed_ prevents a second Close.
AudioSystem::~AudioSystem() {
    if (backend_ && !closed_) backend_->Close();
}

AudioSystem* AudioSystem::Get() {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    Current& current = CurrentSystem();
    if (current.engine == engine)
        if (AudioSystem* system = current.system.get()) return system;
    // Another engine was current meanwhile: this one may have its system already.
    if (SceneObject* kept = SceneObject::Find(kObjectName))
        if (auto* system = kept->GetComponent<AudioSystem>(); system && system->alive()) {
            current.system = system;
            current.engine = engine;
            return system;
        }
    RegisterAudioTypes();
    SceneObject* obj = SceneObject::Create(kObjectName);
    DontDestroyOnLoad(obj);
    auto* system = obj->AddComponent<AudioSystem>();
    current.system = system;
    current.engine = engine;
    return system;
}

bool AudioSystem::Install(std::unique_ptr<AudioBackend> backend, AudioFormat format) {
    AudioSystem* system = Get();
    if (!system || !backend) return false;
    return system->SetBackend(std::move(backend), format);
}

bool AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend, const AudioFormat& format) {
    if (format.channels < 1 || format.channels > 2 || format.sampleRate < 8000 || format.sampleRate > 192000) {
        Log::Error("Audio: unsupported output format {0} Hz, {1} channels", format.sampleRate, format.channels);
        return false;
    }
    // Opened before the old back end is closed, so a failure leaves the current back end, format
    // and counters untouched.
    if (!backend->Open(format)) return false;
    if (backend_ && !closed_) backend_->Close();
    backend_ = std::move(backend);
    format_ = format;
    closed_ = false;
    // Count from now in the new format.
    origin_ = Time::unscaledTime();
    mixed_ = 0;
    return true;
}

void AudioSystem::Awake() {
    origin_ = Time::unscaledTime();
    if (Engine* engine = Engine::Current())
        hook_ = engine->AddFrameHook(Engine::FramePhase::AfterLateUpdate, [this] { Mix(); });
}

void AudioSystem::OnDestroy() {
    // The hook's lambda captures this, so it has to go before the object does.
    if (Engine* engine = Engine::Current(); engine && hook_) engine->RemoveFrameHook(hook_);
    hook_ = 0;
    CloseBackend();
    sources_.clear();
}

bool AudioSystem::CloseBackend() {
    if (closed_ || !backend_) return true;
    closed_ = true;
    return backend_->Close();
}

void AudioSystem::Add(AudioSource* source) {
    // A source listed twice would be rendered twice per block, adding its sound and advancing its
    // position twice.
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::Remove(AudioSource* source) { std::erase(sources_, source); }

void AudioSystem::MixInto(float* out, size_t frames) {
    const int frame = Time::frameCount();
    for (AudioSource* source : sources_)
        if (source->MixesInFrame(frame)) source->Render(out, frames, format_.channels, format_.sampleRate);
}

void AudioSystem::Mix() {
    // Rounds the total since origin_, not the step, so rounding errors never add up. At 44100 Hz
    // and steps of 1/128 s the totals are 345, 689, 1034 and 1378, giving steps of 345, 344, 345
    // and 344 frames; rounding each step alone would give 1380.
    const int64_t target = std::llround((Time::unscaledTime() - origin_) * format_.sampleRate);
    if (target <= mixed_) return;
    size_t frames = static_cast<size_t>(target - mixed_);
    mixed_ = target;
    if (closed_ || !backend_->wantsSamples()) {
        const int frame = Time::frameCount();
        // Rendering into null moves the sources on, so clips still end on time when no samples are
        // wanted.
        for (AudioSource* source : sources_)
            if (source->MixesInFrame(frame)) source->Render(nullptr, frames, format_.channels, format_.sampleRate);
        return;
    }
    const size_t channels = static_cast<size_t>(format_.channels);
    buffer_.resize(kBlockFrames * channels);
    while (frames > 0) {
        // For example, 10000 due frames go out as blocks of 4096, 4096 and 1808.
        const size_t block = std::min(frames, kBlockFrames);
        // MixInto adds to what is there, so the previous block must be cleared first.
        std::fill_n(buffer_.begin(), block * channels, 0.0f);
        MixInto(buffer_.data(), block);
        backend_->Write(buffer_.data(), block);
        frames -= block;
    }
}

}  // namespace velde
