/*
 * Turns encoded sound bytes into audio clips and registers the asset types that lead to them. Each
 * registered decoder passes its type name to Decode, which either decodes every sample or reads
 * just the header. The encoded bytes stay in the clip, so LoadAudioData and UnloadAudioData can
 * fill and drop the samples repeatedly.
 */
#include "engine/audio/audio_clip.h"

#include "engine/audio/audio_source.h"
#include "engine/content/asset_types.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"

namespace velde {

AudioClip::AudioClip(std::string name, std::string typeName, std::string assetPath, std::string data, SoundInfo info,
                     AudioClipLoadType loadType, bool preloadAudioData)
    : AudioClipAsset(std::move(name), std::move(typeName), std::move(assetPath), std::move(data)),
      info_(info),
      load_type_(loadType),
      preload_(preloadAudioData) {}

std::unique_ptr<AudioClip> AudioClip::Decode(std::string_view typeName, std::string_view assetPath, std::string bytes) {
    // Any name other than the streamed and on-demand ones takes the preloading path.
    const bool streamed = typeName == kStreamedTypeName;
    const bool preload = !streamed && typeName != kOnDemandTypeName;
    std::string error;
    SoundInfo info;
    std::vector<float> samples;
    if (preload) {
        if (!DecodeSound(bytes, info, samples, &error)) {
            Log::Error("Audio clip {0} cannot be decoded: {1}", assetPath, error);
            return nullptr;
        }
    } else {
        // Opened only to validate the header and copy its info. The reader ends with this branch,
        // before bytes is moved into the clip.
        auto reader = SoundReader::Open(bytes, &error);
        if (!reader) {
            Log::Error("Audio clip {0} cannot be decoded: {1}", assetPath, error);
            return nullptr;
        }
        info = reader->info();
    }
    auto clip = std::make_unique<AudioClip>(AssetNameFromPath(assetPath), std::string(typeName), std::string(assetPath),
                                            std::move(bytes), info,
                                            streamed ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad,
                                            preload);
    if (preload) {
        // The constructor leaves the clip Unloaded, so samples and state are set together here.
        clip->samples_ = std::move(samples);
        clip->state_ = AudioDataLoadState::Loaded;
    }
    return clip;
}

bool AudioClip::LoadAudioData() {
    // Streamed clips report success with nothing decoded. A Failed state does not return early, so
    // another call tries the decode again.
    if (load_type_ == AudioClipLoadType::Streaming || state_ == AudioDataLoadState::Loaded) return true;
    SoundInfo info;
    std::string error;
    if (!DecodeSound(data(), info, samples_, &error)) {
        Log::Error("Audio clip {0} cannot be decoded: {1}", assetPath(), error);
        state_ = AudioDataLoadState::Failed;
        return false;
    }
    info_ = info;
    state_ = AudioDataLoadState::Loaded;
    return true;
}

bool AudioClip::UnloadAudioData() {
    if (load_type_ == AudioClipLoadType::Streaming) return true;
    samples_.clear();
    // clear() alone keeps the capacity; this asks for the memory back. A source playing the clip
    // finds it no longer Loaded at its next Render and stops.
    samples_.shrink_to_fit();
    state_ = AudioDataLoadState::Unloaded;
    return true;
}

namespace {

AssetTypeInfo ClipType(std::string_view name, std::string_view base) {
    AssetTypeInfo info;
    info.fullName = std::string(name);
    info.baseName = std::string(base);
    // The type name is captured as an owned string because the decoder outlives the string_view
    // argument.
    info.decoder = [type = std::string(name)](AssetSource& src) -> std::unique_ptr<Object> {
        return AudioClip::Decode(type, src.assetPath, std::move(src.bytes));
    };
    return info;
}

}  // namespace

void RegisterAudioTypes() {
    static const bool once = [] {
        AssetTypeInfo clip = ClipType(AudioClip::kTypeName, kAnyAssetType);
        clip.extensions = {".wav", ".ogg"};
        AssetTypeRegistry::Register(std::move(clip));
        AssetTypeRegistry::Register(ClipType(AudioClip::kOnDemandTypeName, AudioClip::kTypeName));
        AssetTypeRegistry::Register(ClipType(AudioClip::kStreamedTypeName, AudioClip::kTypeName));
        // clip and volume go through setters, so loaded values get the same stop-on-change and
        // clamping as calls from code.
        ComponentRegistry::Register<AudioSource>("AudioSource")
            .Field<Ref<AudioClip>>("clip", [](AudioSource& s, Ref<AudioClip> c) { s.SetClip(c.get()); })
            .Field("loop", &AudioSource::loop)
            .Field<float>("volume", [](AudioSource& s, float v) { s.SetVolume(v); })
            .Field("mute", &AudioSource::mute)
            .Field("playOnAwake", &AudioSource::playOnAwake);
        return true;
    }();
    (void)once;
}

}  // namespace velde
