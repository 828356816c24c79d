// Inspects arbitrary bytes as a bundle file, as `velde inspect` does: with the offset found
// from the file name (the offset form's prefix) or a given one. Nothing may crash, hang or
// read out of bounds; a report that opened lists at most its entries as damaged.
//
// Input: byte 0 picks the file name (plain or offset-form) and whether an offset is given
// (bytes 1-2); the rest, with its checksums repaired half of the time, is the file.

#include "engine/content/bundle_format.h"
#include "engine/content/checksum.h"
#include "engine/core/log.h"
#include "tools/pack/bundle_offset.h"
#include "tools/pack/inspector.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

// A folder of this process's own, there only while an input is inspected; memory-backed where
// there is such a folder, since the file is rewritten for every input.
std::filesystem::path Folder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                                : std::filesystem::temp_directory_path();
    return base / ("velde-fuzz-inspect-" + std::to_string(::getpid()));
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Random bytes almost never carry valid checksums; repairing the header and table checksums
// at the bundle's start lets the fuzzer reach the table and entry checks.
void RepairChecksums(std::string& bytes, size_t start) {
    namespace bf = velde::bundle_format;
    if (bytes.size() < start + bf::kHeaderSize) return;
    uint32_t tableSize = 0;
    for (int i = 0; i < 4; ++i) tableSize |= uint32_t(uint8_t(bytes[start + 12 + i])) << (8 * i);
    std::string_view table = std::string_view(bytes).substr(start + bf::kHeaderSize, tableSize);
    PutU32(bytes, start + 24, velde::Crc32(table));
    PutU32(bytes, start + 28, velde::Crc32(std::string_view(bytes).substr(start, 28)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    if (size < 3) return 0;
    const uint8_t mode = data[0];
    const std::string name = (mode & 1) ? "gameresources_ui_ab" : "plain.bundle";
    const std::filesystem::path folder = Folder();
    std::filesystem::create_directory(folder);
    const std::string path = (folder / name).string();
    std::optional<uint64_t> offset;
    if (mode & 2) offset = uint64_t(data[1]) | uint64_t(data[2]) << 8;
    std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (mode & 4) RepairChecksums(bytes, offset ? *offset : (mode & 1) ? velde::pack::BundleOffsetForPath(name) : 0);

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    velde::pack::InspectReport report = velde::pack::InspectBundle(path, offset);
    std::filesystem::remove_all(folder);
    if (report.opened && (report.damaged > report.entries || report.text.empty())) __builtin_trap();
    if (!report.opened && !report.text.empty()) __builtin_trap();
    return 0;
}
