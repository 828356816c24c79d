// Reads arbitrary text as the application record "app_info.json", as the boot does: a text
// that is not a record gives nlohmann's exception and nothing worse; a record read back from
// its own JSON is the same record.

#include "framework/base/app_info.h"
#include "framework/base/json_helper.h"
#include "fuzz/record_round_trip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velde::fuzz::SilenceLog();
    auto read = [](const std::string& text) { return Framework::JsonHelper::FromJson<Framework::AppInfo>(text); };
    auto write = [](const Framework::AppInfo& info) { return Framework::JsonHelper::ToJson(info); };
    const auto info = velde::fuzz::ReadOrRefuse(std::string(reinterpret_cast<const char*>(data), size), read);
    if (info) velde::fuzz::CheckRoundTrip(*info, read, write);
    return 0;
}
