// Audio costs, each beside the plain code it stands in for:
//   - mixing 8 sources for one second of 48 kHz stereo (AudioSystem::MixInto over looping
//     one-second clips) against a loop summing the same samples times the same volumes;
//     also with 44.1 kHz clips, which the mixer resamples (no plain counterpart);
//   - decoding a one-second stereo clip into an AudioClip (WAV and Ogg Vorbis) against
//     libsndfile reading the same bytes from memory.

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "tests/engine/audio/sound_files.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace velde;

constexpr int kSources = 8;
constexpr size_t kFrames = 48000;

std::string Sound(int format, int rate, double frequency) {
    test::TempDir dir;
    return test::ToneFile({format, rate, 2, frequency, 1.0, 0.1}, dir / "tone");
}

// The output of one second, allocated the same way in both measurements: where the heap puts
// it relative to the clips' samples moves both loops by up to 1.7x (4 KiB aliasing of loads
// and stores), so a fresh vector of each would compare placements, not code.
struct OutBuffer {
    std::vector<float> storage = std::vector<float>(kFrames * 2 + 64);
    float* out = storage.data() + 16;
};

struct MixScene {
    Engine engine{std::make_unique<ManualClock>()};
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<AudioSource*> sources;

    explicit MixScene(int rate) {
        RegisterAudioTypes();
        for (int i = 0; i < kSources; ++i) {
            clips.push_back(AudioClip::Decode(AudioClip::kTypeName, "Assets/a.wav",
                                              Sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 200.0 + 100 * i)));
            auto* source = SceneObject::Create("s")->AddComponent<AudioSource>();
            source->SetClip(clips.back().get());
            source->SetVolume(0.5f + 0.05f * static_cast<float>(i));
            source->loop = true;
            source->Play();
            sources.push_back(source);
        }
        engine.RunFrame();  // the sources join the mix from the next frame on
    }
};

void MixBench(benchmark::State& state, int rate) {
    MixScene scene(rate);
    AudioSystem* system = AudioSystem::Get();
    OutBuffer buffer;
    float* out = buffer.out;
    for (auto _ : state) {
        std::memset(out, 0, kFrames * 2 * sizeof(float));
        system->MixInto(out, kFrames);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames) * kSources);
}

void BM_Mix8Sources(benchmark::State& state) { MixBench(state, 48000); }
BENCHMARK(BM_Mix8Sources);

void BM_Mix8SourcesResampled(benchmark::State& state) { MixBench(state, 44100); }
BENCHMARK(BM_Mix8SourcesResampled);

void BM_PlainSum8(benchmark::State& state) {
    MixScene scene(48000);
    std::vector<const float*> samples;
    std::vector<float> gains;
    for (int i = 0; i < kSources; ++i) {
        samples.push_back(scene.clips[static_cast<size_t>(i)]->sampleData().data());
        gains.push_back(scene.sources[static_cast<size_t>(i)]->volume());
    }
    OutBuffer buffer;
    float* out = buffer.out;
    for (auto _ : state) {
        std::memset(out, 0, kFrames * 2 * sizeof(float));
        for (int s = 0; s < kSources; ++s) {
            const float* in = samples[static_cast<size_t>(s)];
            const float g = gains[static_cast<size_t>(s)];
            for (size_t i = 0; i < kFrames * 2; ++i) out[i] += in[i] * g;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames) * kSources);
}
BENCHMARK(BM_PlainSum8);

int Format(int64_t arg) { return arg == 0 ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS); }

void BM_DecodeClip(benchmark::State& state) {
    const std::string bytes = Sound(Format(state.range(0)), 48000, 440);
    for (auto _ : state) {
        auto clip = AudioClip::Decode(AudioClip::kTypeName, "Assets/a.wav", bytes);
        benchmark::DoNotOptimize(clip->sampleData().data());
    }
    state.SetLabel(state.range(0) == 0 ? "wav" : "ogg");
}
BENCHMARK(BM_DecodeClip)->Arg(0)->Arg(1);

// libsndfile alone: the same bytes through its virtual I/O into one float buffer.
struct Mem {
    const std::string* bytes;
    sf_count_t pos = 0;
};
sf_count_t Len(void* u) { return static_cast<sf_count_t>(static_cast<Mem*>(u)->bytes->size()); }
sf_count_t Seek(sf_count_t off, int whence, void* u) {
    auto* m = static_cast<Mem*>(u);
    m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? Len(u) : 0) + off;
    return m->pos;
}
sf_count_t Read(void* p, sf_count_t n, void* u) {
    auto* m = static_cast<Mem*>(u);
    n = std::max<sf_count_t>(0, std::min(n, Len(u) - m->pos));
    std::memcpy(p, m->bytes->data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* u) { return static_cast<Mem*>(u)->pos; }

void BM_LibsndfileDecode(benchmark::State& state) {
    const std::string bytes = Sound(Format(state.range(0)), 48000, 440);
    SF_VIRTUAL_IO io{Len, Seek, Read, Write, Tell};
    for (auto _ : state) {
        Mem mem{&bytes};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &mem);
        sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetLabel(state.range(0) == 0 ? "wav" : "ogg");
}
BENCHMARK(BM_LibsndfileDecode)->Arg(0)->Arg(1);

}  // namespace
