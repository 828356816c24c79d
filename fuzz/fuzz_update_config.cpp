// Reads arbitrary text as the update configuration ("HotUpdateConfig.json") the way the
// update does: a text that is not a configuration throws (the update then runs without one)
// and nothing worse; a configuration read back from its own JSON is the same.

#include "engine/core/log.h"
#include "framework/hotupdate/hot_update_config.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Framework::HotUpdateConfig config;
    try {
        config = Framework::HotUpdateConfig::FromJson(nlohmann::ordered_json::parse(text));
    } catch (const std::exception&) {
        return 0;
    }
    const std::string once = config.ToJson().dump();
    const std::string twice = Framework::HotUpdateConfig::FromJson(nlohmann::ordered_json::parse(once)).ToJson().dump();
    if (once != twice) __builtin_trap();
    return 0;
}
