/*
 * Converts between Color and HTML-style text in both directions. Parsing takes one of two routes:
 * a leading '#' sends the digits through Hex, while other text is lower-cased and searched for in
 * kNames. Both routes build 8-bit channels first and then scale them to 0..1. Formatting goes the
 * opposite way through ToColor32, so values are clamped and rounded to bytes before printing.
 */
#include "engine/render/color_utility.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace velde {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Values are packed as 0xRRGGBBAA. Names must be lower case, because the lookup compares them
// exactly with lowered text.
constexpr std::array<std::pair<std::string_view, uint32_t>, 23> kNames{{
    {"red", 0xFF0000FF},      {"cyan", 0x00FFFFFF},    {"blue", 0x0000FFFF},   {"darkblue", 0x0000A0FF},
    {"lightblue", 0xADD8E6FF}, {"purple", 0x800080FF}, {"yellow", 0xFFFF00FF}, {"lime", 0x00FF00FF},
    {"fuchsia", 0xFF00FFFF},   {"white", 0xFFFFFFFF},  {"silver", 0xC0C0C0FF}, {"grey", 0x808080FF},
    {"gray", 0x808080FF},      {"black", 0x000000FF},  {"orange", 0xFFA500FF}, {"brown", 0xA52A2AFF},
    {"maroon", 0x800000FF},    {"green", 0x008000FF},  {"olive", 0x808000FF},  {"navy", 0x000080FF},
    {"teal", 0x008080FF},      {"aqua", 0x00FFFFFF},   {"magenta", 0xFF00FFFF},
}};

// The top byte is red: orange, 0xFFA500FF, unpacks to 255, 165, 0, 255.
Color FromRgba(uint32_t v) {
    return ToColor({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

}  // namespace

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& out) {
    if (text.empty()) return false;
    if (text[0] == '#') {
        const std::string_view h = text.substr(1);
        int d[8];
        // This check also keeps the loop below within the eight slots of d.
        if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return false;
        for (size_t i = 0; i < h.size(); ++i)
            if ((d[i] = Hex(h[i])) < 0) return false;
        // Alpha starts at 255, so the forms without alpha digits come out opaque.
        uint8_t c[4] = {0, 0, 0, 255};
        if (h.size() <= 4) {
            // Multiplying by 17 repeats the digit: 'A' is 10, giving 170, which is 0xAA.
            for (size_t i = 0; i < h.size(); ++i) c[i] = uint8_t(d[i] * 17);
        } else {
            for (size_t i = 0; i < h.size() / 2; ++i) c[i] = uint8_t(d[2 * i] * 16 + d[2 * i + 1]);
        }
        out = ToColor({c[0], c[1], c[2], c[3]});
        return true;
    }
    std::string lower(text);
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& [name, value] : kNames)
        if (name == lower) {
            out = FromRgba(value);
            return true;
        }
    return false;
}

std::string ColorUtility::ToHtmlStringRGB(const Color& c) {
    const Color32 b = ToColor32(c);
    return fmt::format("{:02X}{:02X}{:02X}", b.r, b.g, b.b);
}

std::string ColorUtility::ToHtmlStringRGBA(const Color& c) {
    const Color32 b = ToColor32(c);
    return fmt::format("{:02X}{:02X}{:02X}{:02X}", b.r, b.g, b.b, b.a);
}

}  // namespace velde
