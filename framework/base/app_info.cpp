#include "framework/base/app_info.h"

#include <nlohmann/json.hpp>

namespace Framework {

namespace {

void Read(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
}

void Read(const nlohmann::json& j, const char* key, int32_t& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_number_integer()) out = it->get<int32_t>();
}

}  // namespace

void to_json(nlohmann::json& j, const AppInfo& info) {
    j = nlohmann::json{{"app_version", info.app_version},       {"channel_name", info.channel_name},
                       {"sub_channel_id", info.sub_channel_id}, {"tag_name", info.tag_name},
                       {"game_config_url", info.game_config_url}, {"extra_data_str", info.extra_data_str}};
}

void from_json(const nlohmann::json& j, AppInfo& info) {
    info = AppInfo{};
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "app_info.json is not a JSON object", &j);
    Read(j, "app_version", info.app_version);
    Read(j, "channel_name", info.channel_name);
    Read(j, "sub_channel_id", info.sub_channel_id);
    Read(j, "tag_name", info.tag_name);
    Read(j, "game_config_url", info.game_config_url);
    Read(j, "extra_data_str", info.extra_data_str);
}

}  // namespace Framework
