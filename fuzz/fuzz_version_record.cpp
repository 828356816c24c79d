// Reads arbitrary text as a version record ("version.json", the installed and the server
// copy): a text that is not a record throws the documented errors and nothing worse; a record
// read back from its own JSON is the same record.

#include "fuzz/record_round_trip.h"
#include "framework/hotupdate/version_config.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velde::fuzz::SilenceLog();
    using Framework::VersionConfig;
    auto read = [](const std::string& text) { return VersionConfig::Parse(text); };
    auto write = [](const VersionConfig& record) { return record.ToJson().dump(); };
    const auto parsed = velde::fuzz::ReadOrRefuse(std::string(reinterpret_cast<const char*>(data), size), read);
    if (!parsed) return 0;
    const VersionConfig& record = *parsed;
    velde::fuzz::CheckRoundTrip(record, read, write);
    // Only usable patch items are ever fetched: each names a URL, a file and a digest.
    if (record.temporaryFixItems)
        for (const auto& item : *record.temporaryFixItems)
            if (item.IsUsable() && (item.url.empty() || item.name.empty() || item.md5.empty())) __builtin_trap();
    return 0;
}
