#pragma once
// JSON of plain records (types with nlohmann to_json / from_json).
//
// FromJson throws nlohmann::json::exception on text that does not parse or does not fit the
// record. A record with an EndInit() step gets it run after parsing.

#include "framework/base/io.h"
#include "framework/base/packaged_asset_helper.h"
#include "framework/base/path_helper.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace Framework {

class JsonHelper {
public:
    template <typename T>
    static std::string ToJson(const T& obj) {
        return nlohmann::json(obj).dump(4);
    }

    template <typename T>
    static T FromJson(std::string_view str) {
        T record = nlohmann::json::parse(str).get<T>();
        if constexpr (requires { record.EndInit(); }) record.EndInit();
        return record;
    }

    template <typename T>
    static T Clone(const T& t) {
        return FromJson<T>(ToJson(t));
    }

    // The local root directory's copy of basePath when it exists, else the packaged one,
    // else nullopt. editorMode is accepted for the script API and has no effect.
    template <typename T>
    static std::optional<T> LoadJsonFromFile(const std::string& basePath, bool editorMode = false) {
        (void)editorMode;
        std::string local = IO::CombinePath(PathHelper::localRootPath(), basePath);
        std::error_code ec;
        if (std::filesystem::is_regular_file(local, ec)) {
            std::ifstream in(local, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            return FromJson<T>(text.str());
        }
        std::string packaged = IO::CombinePath(PathHelper::packagedAssetsPath(), basePath);
        if (PackagedAssetHelper::IsAssetExists(packaged))
            return FromJson<T>(PackagedAssetHelper::GetAssetString(packaged).value_or(std::string()));
        return std::nullopt;
    }
};

}  // namespace Framework
