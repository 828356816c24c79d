#pragma once
// The version record ("version.json"), used for the installed copy and the server copy, and its
// single-file patch items.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace Framework {

// One single-file patch: fetched from url, stored at name (relative to the local root
// directory), expected to have the MD5 md5 (32 lowercase hexadecimal digits).
struct TemporaryFixItemConfig {
    std::string url;
    std::string name;
    std::string md5;

    // An item missing its url, name or md5 is ignored.
    bool IsUsable() const { return !url.empty() && !name.empty() && !md5.empty(); }
    friend bool operator==(const TemporaryFixItemConfig&, const TemporaryFixItemConfig&) = default;
};

struct VersionConfig {
    // Content version label; compared as text only.
    std::optional<std::string> version;
    // Free text published with the version.
    std::optional<std::string> content;
    // Update even when the labels are equal.
    bool force = false;
    // Format of every content URL: {0} platform, {1} path below the content root.
    std::optional<std::string> updatUrl = std::string("http://127.0.0.1/testGame/{0}/{1}");
    std::optional<std::vector<TemporaryFixItemConfig>> temporaryFixItems;
    nlohmann::ordered_json extreaData;

    // Throws std::runtime_error (or nlohmann's parse error) on text that is not a version record.
    static VersionConfig Parse(const std::string& jsonText);
    static VersionConfig FromJson(const nlohmann::ordered_json& json);
    // Keys in field order.
    nlohmann::ordered_json ToJson() const;
};

}  // namespace Framework
