/*
 * Converts the version record between JSON text and VersionConfig. Parse hands the decoded text to
 * FromJson, and ToJson writes the known keys back in a fixed order, so unknown top-level keys are
 * lost on a round trip.
 */
#include "framework/hotupdate/version_config.h"

#include "framework/base/json_fields.h"

namespace Framework {

using namespace Framework::json_fields;

VersionConfig VersionConfig::Parse(const std::string& jsonText) { return FromJson(Json::parse(jsonText)); }

VersionConfig VersionConfig::FromJson(const Json& json) {
    RequireObject(json, "version record");
    VersionConfig config;
    Read(json, "version", config.version);
    Read(json, "content", config.content);
    Read(json, "force", config.force);
    // A missing key keeps the default URL format, while an explicit null clears it.
    Read(json, "updatUrl", config.updatUrl);
    if (const Json* items = Member(json, "temporaryFixItems"); items && !items->is_null()) {
        if (!items->is_array()) WrongKind("temporaryFixItems", "an array");
        // The optional is set even for an empty array, so [] stays distinct from null or a missing
        // key.
        config.temporaryFixItems.emplace();
        for (const Json& item : *items) {
            // A missing url, name or md5 just leaves an empty string, which makes IsUsable false;
            // an entry or field of the wrong kind throws and rejects the whole record.
            RequireObject(item, "temporaryFixItems entry");
            TemporaryFixItemConfig fix;
            Read(item, "url", fix.url);
            Read(item, "name", fix.name);
            Read(item, "md5", fix.md5);
            config.temporaryFixItems->push_back(std::move(fix));
        }
    }
    ReadAny(json, "extreaData", config.extreaData);
    return config;
}

Json VersionConfig::ToJson() const {
    Json json = Json::object();
    json["version"] = Nullable(version);
    json["content"] = Nullable(content);
    json["force"] = force;
    json["updatUrl"] = Nullable(updatUrl);
    if (temporaryFixItems) {
        Json items = Json::array();
        for (const auto& fix : *temporaryFixItems)
            items.push_back(Json{{"url", fix.url}, {"name", fix.name}, {"md5", fix.md5}});
        json["temporaryFixItems"] = std::move(items);
    } else {
        // FromJson reads this null back as an unset list.
        json["temporaryFixItems"] = nullptr;
    }
    json["extreaData"] = extreaData;
    return json;
}

}  // namespace Framework
