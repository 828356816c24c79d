#pragma once
// Audio clips: sound assets decoded with libsndfile (WAV, Ogg Vorbis).
//
// A clip keeps its encoded bytes (the bundle entry) and, once its sample data is loaded,
// the decoded interleaved float samples. How a clip loads comes from its asset type, so a
// content project picks it per file extension in "velde_pack.json" ("types"):
//
//   Velde.AudioClip          decoded when the asset is loaded (preloads its sample data)
//   Velde.OnDemandAudioClip  header read at load; samples decoded by LoadAudioData (or on play)
//   Velde.StreamedAudioClip  never decoded whole: each playing source decodes as it goes
//
// Both variants derive from Velde.AudioClip, so a request for an audio clip takes any of them.

#include "engine/audio/sound_reader.h"
#include "engine/content/asset.h"
#include "engine/core/enum_description.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velde {

enum class AudioClipLoadType { DecompressOnLoad, Streaming };
enum class AudioDataLoadState { Unloaded, Loaded, Failed };

template <>
struct EnumDescription<AudioClipLoadType> {
    static constexpr EnumEntry<AudioClipLoadType> entries[] = {{AudioClipLoadType::DecompressOnLoad, "DecompressOnLoad"},
                                                               {AudioClipLoadType::Streaming, "Streaming"}};
};
template <>
struct EnumDescription<AudioDataLoadState> {
    static constexpr EnumEntry<AudioDataLoadState> entries[] = {{AudioDataLoadState::Unloaded, "Unloaded"},
                                                                {AudioDataLoadState::Loaded, "Loaded"},
                                                                {AudioDataLoadState::Failed, "Failed"}};
};

class AudioClip : public AudioClipAsset {
public:
    static constexpr std::string_view kTypeName = "Velde.AudioClip";
    static constexpr std::string_view kOnDemandTypeName = "Velde.OnDemandAudioClip";
    static constexpr std::string_view kStreamedTypeName = "Velde.StreamedAudioClip";

    // A clip of encoded bytes whose header was read (info). Sample data is not loaded yet.
    AudioClip(std::string name, std::string typeName, std::string assetPath, std::string data, SoundInfo info,
              AudioClipLoadType loadType, bool preloadAudioData);

    // Decodes a bundle entry as typeName says; null after a log line naming the asset when
    // the bytes are no sound libsndfile can read.
    static std::unique_ptr<AudioClip> Decode(std::string_view typeName, std::string_view assetPath, std::string bytes);

    float length() const { return info_.sampleRate ? static_cast<float>(info_.frames) / info_.sampleRate : 0.0f; }
    int channels() const { return info_.channels; }
    int frequency() const { return info_.sampleRate; }
    int64_t samples() const { return info_.frames; }
    AudioClipLoadType loadType() const { return load_type_; }
    bool preloadAudioData() const { return preload_; }
    AudioDataLoadState loadState() const { return state_; }

    // Decodes the sample data (nothing for streamed clips, which decode as they play, or when
    // loaded already); false when decoding failed.
    bool LoadAudioData();
    // Frees the decoded samples; the clip can load them again.
    bool UnloadAudioData();

    // The decoded samples, interleaved (empty unless loaded).
    const std::vector<float>& sampleData() const { return samples_; }

private:
    SoundInfo info_;
    AudioClipLoadType load_type_;
    bool preload_;
    AudioDataLoadState state_ = AudioDataLoadState::Unloaded;
    std::vector<float> samples_;
};

// Registers the audio clip asset types and the AudioSource component (once; later calls do
// nothing). Run before bundles with audio load; the audio system runs it when installed.
void RegisterAudioTypes();

}  // namespace velde
