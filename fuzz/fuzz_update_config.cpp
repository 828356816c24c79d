// Reads arbitrary text as the update configuration ("HotUpdateConfig.json") the way the
// update does: a text that is not a configuration throws (the update then runs without one)
// and nothing worse; a configuration read back from its own JSON is the same.

#include "framework/hotupdate/hot_update_config.h"
#include "fuzz/record_round_trip.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velde::fuzz::SilenceLog();
    using Framework::HotUpdateConfig;
    auto read = [](const std::string& text) { return HotUpdateConfig::FromJson(nlohmann::ordered_json::parse(text)); };
    auto write = [](const HotUpdateConfig& config) { return config.ToJson().dump(); };
    const auto config = velde::fuzz::ReadOrRefuse(std::string(reinterpret_cast<const char*>(data), size), read);
    if (config) velde::fuzz::CheckRoundTrip(*config, read, write);
    return 0;
}
