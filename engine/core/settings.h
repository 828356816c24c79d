#pragma once
// Settings: a JSON document given to the host (key order kept), read with dotted paths.
//
//   Settings::Current().Get<int>("network.maxPacketSize", 65536)
//
// A missing key or a value of another type reads as the default.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velde {

class Settings {
public:
    using Json = nlohmann::ordered_json;

    // The process's settings, loaded by the host.
    static Settings& Current();

    // False with a reason in *error (file unreadable, not JSON, not an object); the
    // current values stay as they were.
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    bool LoadString(std::string_view text, std::string* error = nullptr);
    void Clear() { json_ = Json::object(); }

    // The value at a dotted path ("a.b.c"), or null when absent.
    const Json* Find(std::string_view path) const;
    bool Has(std::string_view path) const { return Find(path) != nullptr; }

    template <typename T>
    T Get(std::string_view path, const T& fallback) const {
        const Json* v = Find(path);
        if (!v || v->is_null()) return fallback;
        try {
            if constexpr (std::is_same_v<T, bool>) {
                if (!v->is_boolean()) return fallback;
            } else if constexpr (std::is_arithmetic_v<T>) {
                if (!v->is_number()) return fallback;
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (!v->is_string()) return fallback;
            }
            return v->get<T>();
        } catch (const nlohmann::json::exception&) {
            return fallback;
        }
    }
    std::string Get(std::string_view path, const char* fallback) const {
        return Get<std::string>(path, std::string(fallback));
    }

    // Sets a value at a dotted path, making the objects on the way.
    void Set(std::string_view path, Json value);

    Json& json() { return json_; }
    const Json& json() const { return json_; }

private:
    Json json_ = Json::object();
};

}  // namespace velde
