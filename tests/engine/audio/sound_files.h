/*
 * Synthesizes sine tones as encoded sound files and reads sound files back as interleaved floats
 * whose level can be measured. ToneFile encodes through a scratch file on disk, returns its bytes
 * and removes the file. ReadWav fills a WavData, which Rms then indexes by frame and channel.
 */
#pragma once
// Small sound files made with libsndfile for tests and benchmarks, and WAV files read back.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velde::test {

struct Tone {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;  // or SF_FORMAT_OGG | SF_FORMAT_VORBIS
    int rate = 48000;
    int channels = 1;
    double frequency = 1000;
    double seconds = 0.5;
    double amplitude = 0.8;
};

// The file's bytes; empty when libsndfile cannot write the format.
inline std::string ToneFile(const Tone& tone, const std::filesystem::path& scratch) {
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* f = sf_open(scratch.c_str(), SFM_WRITE, &info);
    if (!f) return {};
    // Rounds to the nearest whole frame: 0.5 s at 48000 Hz gives 24000. A frame holds one sample
    // per channel.
    const auto frames = static_cast<size_t>(std::llround(tone.seconds * tone.rate));
    std::vector<float> samples(frames * static_cast<size_t>(tone.channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < tone.channels; ++c)
            samples[i * tone.channels + c] =
                static_cast<float>(tone.amplitude * std::sin(2 * M_PI * tone.frequency * static_cast<double>(i) / tone.rate));
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames));
    // Closing writes out what the encoder still holds and completes the header, so it has to come
    // before the file is read back.
    sf_close(f);
    std::ifstream in(scratch, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove(scratch);
    return ss.str();
}

struct WavData {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    // 0 channels, as in a fresh WavData, gives 0 frames instead of a division by zero.
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

inline bool ReadWav(const std::filesystem::path& path, WavData& out) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(f, out.samples.data(), info.frames);
    sf_close(f);
    return true;
}

// Root mean square of one channel over frames [from, to).
inline double Rms(const WavData& wav, int channel, size_t from, size_t to) {
    // Bounds are not checked: `to` may be at most wav.frames() and `channel` must be below
    // wav.channels. An empty range gives 0.
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        double v = wav.samples[i * static_cast<size_t>(wav.channels) + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

}  // namespace velde::test
