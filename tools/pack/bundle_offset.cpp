#include "tools/pack/bundle_offset.h"

#include <regex>
#include <string>

namespace velde::pack {

namespace {

// The last path component when it is word characters and spaces with at most one dot;
// otherwise the whole path (such names are hashed with their directories).
std::string BaseName(std::string_view path) {
    static const std::regex kBaseName(R"([/\\]([\w ]+\.?\w*)[/\\]?$)");
    std::string p(path);
    std::smatch m;
    if (std::regex_search(p, m, kBaseName)) return m[1].str();
    return p;
}

}  // namespace

int32_t BundleOffsetForPath(std::string_view bundlePath) {
    std::string name = BaseName(bundlePath);
    uint32_t h = 1;
    size_t length = 0;
    // Hash over UTF-16 code units of the lower-cased name; bundle names are ASCII, other
    // bytes are taken one unit each.
    for (unsigned char c : name) {
        uint32_t unit = c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
        h = h * unit + unit;
        ++length;
    }
    return int32_t((uint32_t(length) * h) & 0x7F) + 32;
}

}  // namespace velde::pack
