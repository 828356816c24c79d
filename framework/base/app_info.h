#pragma once
// The application record "app_info.json". Only app_version is read by the framework; the
// scripts read the rest through App.Instance.appInfo. A missing key leaves its field empty
// or 0, as does a value of the wrong JSON type or a number sub_channel_id cannot hold (a
// fraction, or beyond 32 bits: never wrapped), each with a warning naming the key.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Framework {

struct AppInfo {
    std::string app_version;
    std::string channel_name;
    int32_t sub_channel_id = 0;
    std::string tag_name;
    std::string game_config_url;
    std::string extra_data_str;
};

void to_json(nlohmann::json& j, const AppInfo& info);
void from_json(const nlohmann::json& j, AppInfo& info);

}  // namespace Framework
