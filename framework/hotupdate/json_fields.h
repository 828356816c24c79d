/*
 * Copies single members of a JSON object into typed record fields through overloads of Read,
 * chosen by the type of the output variable. Each overload looks its key up with Member and
 * returns early when there is nothing to read, so a value set beforehand survives; a mismatch goes
 * to WrongKind, which throws. RequireObject is the check to make on the record itself before its
 * fields are read.
 */
#pragma once
// Reading record fields from JSON: a key that is absent (or null, for non-nullable fields)
// keeps the record's default; a value of the wrong kind is an error naming the key.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace Framework::HotUpdate::json_fields {

using Json = nlohmann::ordered_json;

[[noreturn]] inline void WrongKind(const char* key, const char* expected) {
    throw std::runtime_error(std::string("\"") + key + "\" must be " + expected);
}

// The pointer refers into object, so it is valid only while object lives and is not modified.
inline const Json* Member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

inline void Read(const Json& object, const char* key, bool& out) {
    const Json* value = Member(object, key);
    if (!value || value->is_null()) return;
    if (!value->is_boolean()) WrongKind(key, "a boolean");
    out = value->get<bool>();
}

inline void Read(const Json& object, const char* key, int32_t& out) {
    const Json* value = Member(object, key);
    if (!value || value->is_null()) return;
    // A number written as 3.0 is held as floating point and is refused here.
    if (!value->is_number_integer()) WrongKind(key, "an integer");
    // Taken as 64 bits first so that the range can be tested: 2147483648 is refused instead of
    // wrapping to -2147483648.
    auto wide = value->get<int64_t>();
    if (wide < INT32_MIN || wide > INT32_MAX) WrongKind(key, "a 32-bit integer");
    out = static_cast<int32_t>(wide);
}

inline void Read(const Json& object, const char* key, std::string& out) {
    const Json* value = Member(object, key);
    if (!value || value->is_null()) return;
    if (!value->is_string()) WrongKind(key, "a string");
    out = value->get<std::string>();
}

// Nullable text: an explicit null clears it.
inline void Read(const Json& object, const char* key, std::optional<std::string>& out) {
    const Json* value = Member(object, key);
    if (!value) return;
    if (value->is_null()) {
        out.reset();
        return;
    }
    if (!value->is_string()) WrongKind(key, "a string");
    out = value->get<std::string>();
}

// There is no null check, so an explicit null replaces the value in out.
inline void ReadAny(const Json& object, const char* key, Json& out) {
    if (const Json* value = Member(object, key)) out = *value;
}

inline Json Nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

inline void RequireObject(const Json& json, const char* record) {
    if (!json.is_object()) throw std::runtime_error(std::string(record) + " must be a JSON object");
}

}  // namespace Framework::HotUpdate::json_fields
