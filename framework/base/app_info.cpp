/*
 * Converts the application record to and from JSON through the hooks nlohmann::json finds by
 * argument-dependent lookup. Reading takes each key separately, so one unusable value does not
 * cost the others.
 */
#include "framework/base/app_info.h"

#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include "framework/base/json_fields.h"

#include <cstdint>
#include <limits>

namespace Framework {

void to_json(nlohmann::json& j, const AppInfo& info) {
    j = nlohmann::json{{"app_version", info.app_version},       {"channel_name", info.channel_name},
                       {"sub_channel_id", info.sub_channel_id}, {"tag_name", info.tag_name},
                       {"game_config_url", info.game_config_url}, {"extra_data_str", info.extra_data_str}};
}

void from_json(const nlohmann::json& j, AppInfo& info) {
    // Resetting first keeps values of an earlier load out of a reused record, even when the check
    // below throws.
    info = AppInfo{};
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "app_info.json is not a JSON object", &j);
    // The record must load whatever it holds: a value of the wrong kind keeps its default, with
    // a warning naming the key.
    using json_fields::ReadOrWarn;
    constexpr const char* kRecord = "app_info.json";
    ReadOrWarn(j, "app_version", info.app_version, kRecord);
    ReadOrWarn(j, "channel_name", info.channel_name, kRecord);
    ReadOrWarn(j, "sub_channel_id", info.sub_channel_id, kRecord);
    ReadOrWarn(j, "tag_name", info.tag_name, kRecord);
    ReadOrWarn(j, "game_config_url", info.game_config_url, kRecord);
    ReadOrWarn(j, "extra_data_str", info.extra_data_str, kRecord);
}

}  // namespace Framework
