#pragma once
// Reading record fields from JSON, one rule for every record of the framework (the app record,
// the update configuration, version records, bundle lists):
//  - a key that is absent, or null for a field that cannot be null, keeps the record's default;
//  - a value of the wrong kind is a FieldError naming the key ("\"ExpireDay\" must be an
//    integer"); integers must be whole numbers inside the field's range: 3.7 or 99999999999 for
//    an int32 field is an error, never a rounded or wrapped value;
//  - Read throws the error (the record cannot be used); ReadOrWarn logs it as a warning naming the
//    record and keeps the default, for records that must load anyway.
// Works on nlohmann::json and nlohmann::ordered_json alike.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/log.h"

namespace Framework::json_fields {

// The records' JSON, keys kept in their written order.
using Json = nlohmann::ordered_json;

class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void WrongKind(const char* key, const char* expected) {
    throw FieldError(std::string("\"") + key + "\" must be " + expected);
}

template <typename J>
const J* Member(const J& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <typename J>
void RequireObject(const J& json, const char* record) {
    if (!json.is_object()) throw FieldError(std::string(record) + " must be a JSON object");
}

namespace detail {

template <typename T>
struct Kind;

template <>
struct Kind<bool> {
    static constexpr const char* name = "a boolean";
};
template <>
struct Kind<std::string> {
    static constexpr const char* name = "a string";
};

template <typename T, typename J>
T Integer(const J& value, const char* key) {
    const char* expected = std::is_same_v<T, int32_t>    ? "a 32-bit integer"
                           : std::is_same_v<T, uint64_t> ? "a non-negative integer"
                                                         : "an integer";
    if (value.is_number_unsigned()) {
        auto n = value.template get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<T>::max())) WrongKind(key, expected);
        return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.template get<int64_t>();
        if (n < 0 && std::is_unsigned_v<T>) WrongKind(key, expected);
        if constexpr (std::is_signed_v<T>) {
            if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<int64_t>(std::numeric_limits<T>::max()))
                WrongKind(key, expected);
        }
        return static_cast<T>(n);
    }
    WrongKind(key, expected);
}

template <typename T, typename J>
T Value(const J& value, const char* key) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) WrongKind(key, "a boolean");
        return value.template get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) WrongKind(key, "a string");
        return value.template get<std::string>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!value.is_number()) WrongKind(key, "a number");
        return value.template get<double>();
    } else if constexpr (std::is_integral_v<T>) {
        return Integer<T>(value, key);
    } else {
        static_assert(sizeof(T) == 0, "no JSON field rule for this type");
    }
}

}  // namespace detail

// Plain fields: bool, std::string, double, int32_t, int64_t, uint64_t.
template <typename J, typename T>
void Read(const J& object, const char* key, T& out) {
    const J* value = Member(object, key);
    if (!value || value->is_null()) return;
    out = detail::Value<T>(*value, key);
}

// Nullable text: an explicit null clears it.
template <typename J>
void Read(const J& object, const char* key, std::optional<std::string>& out) {
    const J* value = Member(object, key);
    if (!value) return;
    if (value->is_null()) {
        out.reset();
        return;
    }
    out = detail::Value<std::string>(*value, key);
}

// Arrays of plain values: every element follows the element's rule.
template <typename J, typename T>
void Read(const J& object, const char* key, std::vector<T>& out) {
    const J* value = Member(object, key);
    if (!value || value->is_null()) return;
    if (!value->is_array()) WrongKind(key, "an array");
    std::vector<T> items;
    items.reserve(value->size());
    for (const J& item : *value) items.push_back(detail::Value<T>(item, key));
    out = std::move(items);
}

// Any JSON value, kept as it is.
template <typename J>
void ReadAny(const J& object, const char* key, J& out) {
    if (const J* value = Member(object, key)) out = *value;
}

// Read, except that a wrong value is a warning ("app_info.json: \"sub_channel_id\" must be a
// 32-bit integer; the default is kept") and the field keeps its default.
template <typename J, typename T>
bool ReadOrWarn(const J& object, const char* key, T& out, const char* record) {
    try {
        Read(object, key, out);
        return true;
    } catch (const FieldError& e) {
        velde::Log::Warning("{0}: {1}; the default is kept", record, e.what());
        return false;
    }
}

inline nlohmann::ordered_json Nullable(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace Framework::json_fields
