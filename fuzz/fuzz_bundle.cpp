// Opens a bundle from arbitrary bytes and loads every asset as every type: nothing may crash,
// hang or read out of bounds, and a load that succeeds must hand out the bytes it checked.

#include "engine/content/asset.h"
#include "engine/content/bundle.h"
#include "engine/content/bundle_format.h"
#include "engine/content/checksum.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

// Object templates decode into scene objects, which need an engine.
velde::Engine& TheEngine() {
    static velde::Engine engine(std::make_unique<velde::ManualClock>());
    return engine;
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Random bytes almost never carry valid checksums; fixing up the header and table checksums
// lets the fuzzer reach the table parser and the entry bounds checks.
std::string WithRepairedChecksums(std::string bytes) {
    namespace bf = velde::bundle_format;
    if (bytes.size() < bf::kHeaderSize) return bytes;
    uint32_t tableSize = 0;
    for (int i = 0; i < 4; ++i) tableSize |= uint32_t(uint8_t(bytes[12 + i])) << (8 * i);
    std::string_view table = std::string_view(bytes).substr(bf::kHeaderSize, tableSize);
    PutU32(bytes, 24, velde::Crc32(table));
    PutU32(bytes, 28, velde::Crc32(std::string_view(bytes).substr(0, 28)));
    return bytes;
}

void Exercise(std::string bytes) {
    auto bundle = velde::Bundle::LoadFromMemory(std::move(bytes), "fuzz");
    if (!bundle) return;
    for (const auto& name : bundle->GetAllAssetNames()) {
        bundle->Contains(name);
        for (std::string_view type : {velde::kAnyAssetType, velde::TextAsset::kTypeName,
                                      velde::SpriteAsset::kTypeName, velde::SceneAsset::kTypeName}) {
            if (auto* asset = dynamic_cast<velde::Asset*>(bundle->LoadAsset(name, type))) {
                if (asset->data().size() != bundle->FindEntry(name)->size) __builtin_trap();
            }
        }
    }
    bundle->GetAllScenePaths();
    bundle->LoadAllAssets();
    bundle->Unload(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    TheEngine();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Exercise(bytes);
    Exercise(WithRepairedChecksums(std::move(bytes)));
    return 0;
}
