// Reads arbitrary text as the application record "app_info.json", as the boot does: a text
// that is not a record gives nlohmann's exception and nothing worse; a record read back from
// its own JSON is the same record.

#include "engine/core/log.h"
#include "framework/base/app_info.h"
#include "framework/base/json_helper.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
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
    Framework::AppInfo info;
    try {
        info = Framework::JsonHelper::FromJson<Framework::AppInfo>(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    const std::string once = Framework::JsonHelper::ToJson(info);
    const std::string twice = Framework::JsonHelper::ToJson(Framework::JsonHelper::Clone(info));
    if (once != twice) __builtin_trap();
    return 0;
}
