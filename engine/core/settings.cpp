/*
 * Holds one JSON document and reads or writes it by dotted path. LoadFile hands its text to
 * LoadString, which replaces json_ only after the text has passed both checks. The typed Get
 * templates call Find for the value, then Integer for whole numbers, and Unusable when they must
 * fall back.
 */
#include "engine/core/settings.h"

#include "engine/core/atomic_file.h"
#include "engine/core/log.h"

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
    // With exceptions switched off, bad input comes back as a discarded value instead of a throw.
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

// Takes one key per round: "network.maxPacketSize" looks up network, then maxPacketSize inside it.
// An empty path gives the whole document, and a step into an array or plain value gives null. The
// pointer aims into json_, so a later load or Set can leave it dangling.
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

// Unsigned is tested first because the library also reports unsigned numbers as integers.
// 9223372036854775808 is one above the int64 maximum and gives no value; 720.0 gives 720, and
// 720.5 gives none.
std::optional<int64_t> Settings::Integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        // Exactly representable whole numbers only (|d| below 2^53).
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

void Settings::Unusable(std::string_view path, std::string_view expected, const Json& value,
                        std::string_view fallback) {
    std::string what;
    switch (value.type()) {
        case Json::value_t::boolean: what = value.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: what = value.dump(); break;
        case Json::value_t::string: what = "a string"; break;
        case Json::value_t::array: what = "an array"; break;
        case Json::value_t::object: what = "an object"; break;
        default: what = "unusable"; break;
    }
    Log::Warning("Setting {0} must be {1}, not {2}; using {3}", path, expected, what, fallback);
}

void Settings::Set(std::string_view path, Json value) {
    Json* at = &json_;
    while (true) {
        const auto dot = path.find('.');
        const std::string key(path.substr(0, dot));
        // A plain value or array in the way is replaced: setting a.b to 1 in {"a": 5} leaves {"a":
        // {"b": 1}}. A missing key is inserted as null below and becomes an object here on the
        // next round.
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
