/*
 * Turns values into base64 text and back. A writer lays the value out as bytes, numbers as 32-bit
 * little-endian words whatever the machine's own byte order, and encodes them; the matching reader
 * decodes, checks the bytes and rebuilds the value. The text carries no type, so it has to be read
 * with the method that matches its writer. Readers do not report failure: text that is empty,
 * undecodable or too short for the value gives a default.
 */
#include "framework/variables/data_converter.h"

#include "framework/base/base64.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace Game::Variables {

using Framework::Base64Decode;
using Framework::Base64Encode;

namespace {

static_assert(std::numeric_limits<float>::is_iec559, "floats are stored as IEEE 754 singles");

// Lowest byte first: the int32 value 1 becomes 01 00 00 00, which is stored as AQAAAA==.
void PutLE(uint32_t v, uint8_t* out) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE(const uint8_t* in) {
    // Each byte is widened before the shift; as a promoted int, a top byte of 0x80 or more would
    // be shifted into the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

template <size_t N>
std::string EncodeFloats(const std::array<float, N>& values) {
    std::array<uint8_t, 4 * N> bytes{};
    for (size_t i = 0; i < N; ++i) PutLE(std::bit_cast<uint32_t>(values[i]), bytes.data() + 4 * i);
    return Base64Encode(bytes.data(), bytes.size());
}

// Reads N singles from the start of the decoded text; nullopt when it is empty, not base64
// or shorter than N singles (extra bytes are ignored).
template <size_t N>
std::optional<std::array<float, N>> DecodeFloats(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto bytes = Base64Decode(text);
    if (!bytes || bytes->size() < 4 * N) return std::nullopt;
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = std::bit_cast<float>(GetLE(bytes->data() + 4 * i));
    return out;
}

// Checks lead bytes and the continuation bytes they call for. E2 82 AC passes: E2 asks for three
// bytes, and the other two have the top bits 10. A continuation byte in lead position gives length
// 0 and fails.
bool IsValidUtf8(const std::vector<uint8_t>& s) {
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Testing the length here keeps the inner loop within the buffer.
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

std::string DataConverter::GetString(bool value) {
    const uint8_t b = value ? 1 : 0;
    return Base64Encode(&b, 1);
}

std::string DataConverter::GetString(int32_t value) {
    uint8_t bytes[4];
    PutLE(static_cast<uint32_t>(value), bytes);
    return Base64Encode(bytes, 4);
}

std::string DataConverter::GetString(float value) { return EncodeFloats<1>({value}); }

std::string DataConverter::GetString(std::string_view value) {
    return Base64Encode(reinterpret_cast<const uint8_t*>(value.data()), value.size());
}

// Without this overload a C string would go to the bool one, since pointer to bool is a built-in
// conversion and ranks above the one to string_view. Null is stored like an empty string.
std::string DataConverter::GetString(const char* value) {
    return GetString(value ? std::string_view(value) : std::string_view());
}

std::string DataConverter::GetString(const Color& v) { return EncodeFloats<4>({v.r, v.g, v.b, v.a}); }
std::string DataConverter::GetString(const glm::vec2& v) { return EncodeFloats<2>({v.x, v.y}); }
std::string DataConverter::GetString(const glm::vec3& v) { return EncodeFloats<3>({v.x, v.y, v.z}); }
std::string DataConverter::GetString(const glm::vec4& v) { return EncodeFloats<4>({v.x, v.y, v.z, v.w}); }
std::string DataConverter::GetString(const Rect& v) { return EncodeFloats<4>({v.x, v.y, v.width, v.height}); }

bool DataConverter::ToBoolean(std::string_view text) {
    if (text.empty()) return false;
    auto bytes = Base64Decode(text);
    return bytes && !bytes->empty() && (*bytes)[0] != 0;
}

int32_t DataConverter::ToInt32(std::string_view text) {
    if (text.empty()) return 0;
    auto bytes = Base64Decode(text);
    if (!bytes || bytes->size() < 4) return 0;
    return static_cast<int32_t>(GetLE(bytes->data()));
}

float DataConverter::ToSingle(std::string_view text) {
    auto v = DecodeFloats<1>(text);
    return v ? (*v)[0] : 0.0f;
}

// An empty result can mean empty text, a failed decode or bytes that fail the UTF-8 check.
std::string DataConverter::ToString(std::string_view text) {
    if (text.empty()) return {};
    auto bytes = Base64Decode(text);
    if (!bytes || !IsValidUtf8(*bytes)) return {};
    return std::string(bytes->begin(), bytes->end());
}

// The fallback is opaque white, where the vector readers use zeros.
Color DataConverter::ToColor(std::string_view text) {
    auto v = DecodeFloats<4>(text);
    return v ? Color{(*v)[0], (*v)[1], (*v)[2], (*v)[3]} : Color{1, 1, 1, 1};
}

glm::vec2 DataConverter::ToVector2(std::string_view text) {
    auto v = DecodeFloats<2>(text);
    return v ? glm::vec2((*v)[0], (*v)[1]) : glm::vec2(0);
}

glm::vec3 DataConverter::ToVector3(std::string_view text) {
    auto v = DecodeFloats<3>(text);
    return v ? glm::vec3((*v)[0], (*v)[1], (*v)[2]) : glm::vec3(0);
}

glm::vec4 DataConverter::ToVector4(std::string_view text) {
    auto v = DecodeFloats<4>(text);
    return v ? glm::vec4((*v)[0], (*v)[1], (*v)[2], (*v)[3]) : glm::vec4(0);
}

Rect DataConverter::ToRect(std::string_view text) {
    auto v = DecodeFloats<4>(text);
    return v ? Rect{(*v)[0], (*v)[1], (*v)[2], (*v)[3]} : Rect{};
}

}  // namespace Game::Variables
