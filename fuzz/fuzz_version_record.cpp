// Reads arbitrary text as a version record ("version.json", the installed and the server
// copy): a text that is not a record throws the documented errors and nothing worse; a record
// read back from its own JSON is the same record.

#include "engine/core/log.h"
#include "framework/hotupdate/version_config.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    Framework::VersionConfig record;
    try {
        record = Framework::VersionConfig::Parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string once = record.ToJson().dump();
    const std::string twice = Framework::VersionConfig::Parse(once).ToJson().dump();
    if (once != twice) __builtin_trap();
    // Only usable patch items are ever fetched: each names a URL, a file and a digest.
    if (record.temporaryFixItems)
        for (const auto& item : *record.temporaryFixItems)
            if (item.IsUsable() && (item.url.empty() || item.name.empty() || item.md5.empty())) __builtin_trap();
    return 0;
}
