#pragma once
// The compact text form of plain variable values: base64 (standard alphabet, padded) of the
// value's little-endian bytes. Decoding never fails: an empty text, a text that is not base64
// or one too short for the type reads as the type's default (opaque white for colours).

#include "engine/device/device.h"
#include "framework/variables/value_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Game::Variables {

class DataConverter {
public:
    static std::string GetString(bool value);     // 1 byte, 0 or 1
    static std::string GetString(int32_t value);  // 4 bytes, two's complement
    static std::string GetString(float value);    // 4 bytes, IEEE 754 single
    static std::string GetString(std::string_view value);  // the UTF-8 bytes
    static std::string GetString(const char* value);       // null encodes as empty
    static std::string GetString(const Color& value);      // r, g, b, a
    static std::string GetString(const glm::vec2& value);
    static std::string GetString(const glm::vec3& value);
    static std::string GetString(const glm::vec4& value);
    static std::string GetString(const Rect& value);  // x, y, width, height

    static bool ToBoolean(std::string_view text);
    static int32_t ToInt32(std::string_view text);
    static float ToSingle(std::string_view text);
    static std::string ToString(std::string_view text);
    static Color ToColor(std::string_view text);
    static glm::vec2 ToVector2(std::string_view text);
    static glm::vec3 ToVector3(std::string_view text);
    static glm::vec4 ToVector4(std::string_view text);
    static Rect ToRect(std::string_view text);
};

}  // namespace Game::Variables
