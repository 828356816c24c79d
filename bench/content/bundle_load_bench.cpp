// Loading 1,000 small text assets cold (bundles not yet open, nothing decoded) from 100
// bundles, against two plain read() baselines: the same asset bytes as 1,000 loose files,
// and the 100 bundle files themselves read whole (what opening, checksums and decoding cost
// on top of the bytes). Files stay in the page cache: this measures the code, not the disk.

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 100;
constexpr int kAssetsPerBundle = 10;
// With 100 bundles of 10 assets, one pass covers 1,000 assets or 256,000 bytes of text.
constexpr size_t kAssetSize = 256;

// Writes the same texts twice, into bundles and as loose files, so that the benchmarks read equal
// content. assets[b] lists the names stored in bundles[b], and the two must grow together.
struct Fixture {
    fs::path dir;
    std::vector<std::string> bundles;
    std::vector<std::vector<std::string>> assets;  // per bundle
    std::vector<std::string> plainFiles;

    Fixture() {
        std::string templ = (fs::temp_directory_path() / "velde-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        dir = ::mkdtemp(templ.data());
        fs::create_directories(dir / "plain");
        for (int b = 0; b < kBundles; ++b) {
            velde::BundleWriter writer;
            std::vector<std::string> names;
            for (int a = 0; a < kAssetsPerBundle; ++a) {
                std::string name = "assets/luabundle/module_" + std::to_string(b) + "_" + std::to_string(a) + ".lua.bytes";
                // One repeated letter per asset: bundle 3, asset 9 gives 12, an "m". The ten
                // assets of a bundle all differ.
                std::string text(kAssetSize, char('a' + (a + b) % 26));
                writer.Add(name, velde::TextAsset::kTypeName, text);
                names.push_back(name);
                std::string plain = (dir / "plain" / (std::to_string(b) + "_" + std::to_string(a) + ".lua")).string();
                // The temporary stream closes at the end of the statement, so the file is written
                // out before a benchmark opens it.
                std::ofstream(plain, std::ios::binary) << text;
                plainFiles.push_back(plain);
            }
            std::string path = (dir / ("lua_" + std::to_string(b) + "_ab")).string();
            writer.WriteToFile(path);
            bundles.push_back(path);
            assets.push_back(std::move(names));
        }
    }
    ~Fixture() {
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& TheFixture() {
    // Built on first use, shared by the three benchmarks and removed at exit. They fetch it before
    // their timed loops, so writing the files is not measured.
    static Fixture fixture;
    return fixture;
}

void BM_BundleTextAssetsCold(benchmark::State& state) {
    auto& f = TheFixture();
    for (auto _ : state) {
        size_t bytes = 0;
        for (int b = 0; b < kBundles; ++b) {
            auto bundle = velde::Bundle::LoadFromFile(f.bundles[b]);
            for (const auto& name : f.assets[b]) bytes += bundle->LoadAsset<velde::TextAsset>(name)->text().size();
            // Unloading within the pass is what keeps the next one cold; its cost is therefore
            // part of the measurement.
            bundle->Unload(true);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}
BENCHMARK(BM_BundleTextAssetsCold)->Unit(benchmark::kMillisecond);

void BM_PlainReadSameBytes(benchmark::State& state) {
    auto& f = TheFixture();
    std::string buffer;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& path : f.plainFiles) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // The buffer lives outside the loop, so after the first file this allocates nothing.
            buffer.resize(kAssetSize);
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            ::close(fd);
            bytes += size_t(n);
            std::string copy = buffer;  // the text asset keeps its own copy too
            benchmark::DoNotOptimize(copy);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}
BENCHMARK(BM_PlainReadSameBytes)->Unit(benchmark::kMillisecond);

void BM_PlainReadBundleFiles(benchmark::State& state) {
    auto& f = TheFixture();
    std::string buffer;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& path : f.bundles) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            // Bundle sizes are not known beforehand, so fstat is part of this baseline. The buffer
            // keeps its largest capacity from one file to the next.
            buffer.resize(size_t(st.st_size));
            bytes += size_t(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
            benchmark::DoNotOptimize(buffer.data());
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Counts the 1,000 assets inside, not the 100 files read, so that the rate lines up with the
    // other two benchmarks.
    state.SetItemsProcessed(state.iterations() * kBundles * kAssetsPerBundle);
}
BENCHMARK(BM_PlainReadBundleFiles)->Unit(benchmark::kMillisecond);

}  // namespace
