#include "engine/core/settings.h"

#include "engine/core/atomic_file.h"

namespace velde {

Settings& Settings::Current() {
    static Settings settings;
    return settings;
}

bool Settings::LoadFile(const std::string& path, std::string* error) {
    auto text = detail::ReadWholeFile(path);
    if (!text) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    return LoadString(*text, error);
}

bool Settings::LoadString(std::string_view text, std::string* error) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = "not valid JSON";
        return false;
    }
    if (!parsed.is_object()) {
        if (error) *error = "the top level must be a JSON object";
        return false;
    }
    json_ = std::move(parsed);
    return true;
}

const Settings::Json* Settings::Find(std::string_view path) const {
    const Json* at = &json_;
    while (!path.empty()) {
        const auto dot = path.find('.');
        const std::string key(path.substr(0, dot));
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
        if (!at->is_object()) return nullptr;
        auto it = at->find(key);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

void Settings::Set(std::string_view path, Json value) {
    Json* at = &json_;
    while (true) {
        const auto dot = path.find('.');
        const std::string key(path.substr(0, dot));
        if (!at->is_object()) *at = Json::object();
        if (dot == std::string_view::npos) {
            (*at)[key] = std::move(value);
            return;
        }
        at = &(*at)[key];
        path = path.substr(dot + 1);
    }
}

}  // namespace velde
