#pragma once
// HTML colour strings: "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" and the colour names
// red, cyan, blue, darkblue, lightblue, purple, yellow, lime, fuchsia, white, silver, grey,
// gray, black, orange, brown, maroon, green, olive, navy, teal, aqua, magenta (any letter case).

#include "engine/render/color.h"

#include <string>
#include <string_view>

namespace velde {

class ColorUtility {
public:
    // True with the colour in out; false (out untouched) for anything else.
    static bool TryParseHtmlString(std::string_view text, Color& out);
    // "RRGGBB" and "RRGGBBAA" in upper case.
    static std::string ToHtmlStringRGB(const Color& c);
    static std::string ToHtmlStringRGBA(const Color& c);
};

}  // namespace velde
