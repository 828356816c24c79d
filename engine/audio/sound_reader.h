#pragma once
// Encoded sound data read through libsndfile from memory: WAV (PCM and float), Ogg Vorbis,
// and the other containers libsndfile knows. Samples come out as interleaved floats.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

struct SoundInfo {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;  // samples per channel
};

class SoundReader {
public:
    // The bytes must outlive the reader. Null (with the reason in *error) when libsndfile
    // cannot read them or they hold no usable sound.
    static std::unique_ptr<SoundReader> Open(std::string_view bytes, std::string* error = nullptr);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    const SoundInfo& info() const { return info_; }
    // Reads up to `frames` frames into out (frames * channels floats); returns the frames read.
    int64_t Read(float* out, int64_t frames);
    // Moves the read position to a frame; false when the data cannot seek there.
    bool Seek(int64_t frame);

    // Memory the libsndfile callbacks read from.
    struct Memory {
        const char* data = nullptr;
        int64_t size = 0;
        int64_t pos = 0;
    };

private:
    SoundReader() = default;

    Memory memory_;
    void* file_ = nullptr;  // SNDFILE*
    SoundInfo info_;
};

// Decodes all of the bytes; false (with the reason in *error) on failure.
bool DecodeSound(std::string_view bytes, SoundInfo& info, std::vector<float>& samples, std::string* error = nullptr);

}  // namespace velde
