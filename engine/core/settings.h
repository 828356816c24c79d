#pragma once
// Settings: a JSON document given to the host (key order kept), read with dotted paths.
//
//   Settings::Current().Get<int>("network.maxPacketSize", 65536)
//
// A missing key reads as the default; a value that cannot be used reads as the default with a
// warning that names the key.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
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

    // The value at path as T. A missing key or null reads as the fallback. A value that
    // cannot be used reads as the fallback with a warning naming the key: another JSON type,
    // or for integer types a fraction or a number T cannot hold (never wrapped). A whole
    // number written with a fraction part (720.0) is taken.
    template <typename T>
    T Get(std::string_view path, const T& fallback) const {
        return Read<T>(path, fallback, nullptr, nullptr);
    }
    std::string Get(std::string_view path, const char* fallback) const {
        return Get<std::string>(path, std::string(fallback));
    }
    // Same, and a number outside [min, max] is refused with a warning too.
    template <typename T>
        requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
    T Get(std::string_view path, const T& fallback, T min, T max) const {
        return Read<T>(path, fallback, &min, &max);
    }

    // Sets a value at a dotted path, making the objects on the way.
    void Set(std::string_view path, Json value);

    Json& json() { return json_; }
    const Json& json() const { return json_; }

private:
    template <typename T>
    T Read(std::string_view path, const T& fallback, const T* min, const T* max) const {
        const Json* v = Find(path);
        if (!v || v->is_null()) return fallback;
        if constexpr (std::is_same_v<T, bool>) {
            if (v->is_boolean()) return v->get<bool>();
            Unusable(path, "true or false", *v, fallback ? "true" : "false");
        } else if constexpr (std::is_integral_v<T>) {
            const auto value = Integer(*v);
            const int64_t low = min ? static_cast<int64_t>(*min) : static_cast<int64_t>(std::numeric_limits<T>::min());
            const int64_t high = Clamp64(max ? *max : std::numeric_limits<T>::max());
            if (value && *value >= low && *value <= high) return static_cast<T>(*value);
            // A whole number out of range is told the range; a fraction or a non-number only
            // that an integer is wanted, unless the caller gave a range.
            const bool whole = value || v->is_number_integer();
            Unusable(path,
                     whole || min || max ? fmt::format("an integer from {0} to {1}", low, high)
                                         : std::string("an integer"),
                     *v, fmt::format("{0}", fallback));
        } else if constexpr (std::is_floating_point_v<T>) {
            if (v->is_number()) {
                const double value = v->get<double>();
                if ((!min || value >= static_cast<double>(*min)) && (!max || value <= static_cast<double>(*max)))
                    return static_cast<T>(value);
            }
            Unusable(path, min && max ? fmt::format("a number from {0} to {1}", *min, *max) : std::string("a number"),
                     *v, fmt::format("{0}", fallback));
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (v->is_string()) return v->get<std::string>();
            Unusable(path, "a string", *v, "\"" + fallback + "\"");
        } else {
            try {
                return v->get<T>();
            } catch (const nlohmann::json::exception&) {
                Unusable(path, "a value of another form", *v, "the default");
            }
        }
        return fallback;
    }

    // A whole number that fits in 64 bits (unsigned values above that do not).
    static std::optional<int64_t> Integer(const Json& value);
    template <typename L>
    static int64_t Clamp64(L limit) {
        if constexpr (std::is_unsigned_v<L>)
            if (static_cast<uint64_t>(limit) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return std::numeric_limits<int64_t>::max();
        return static_cast<int64_t>(limit);
    }
    // Warns "Setting <path> must be <expected>, not <what it is>; using <fallback>". Only
    // numbers are quoted: a misplaced key or a text must never reach the log.
    static void Unusable(std::string_view path, std::string_view expected, const Json& value,
                         std::string_view fallback);

    Json json_ = Json::object();
};

}  // namespace velde
