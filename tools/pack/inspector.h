#pragma once
// Lists a bundle file's contents and verifies every entry (what `velde inspect` prints).

#include <cstdint>
#include <optional>
#include <string>

namespace velde::pack {

struct InspectReport {
    bool opened = false;      // false: the open failed and its reason was logged
    uint64_t offset = 0;      // where the bundle starts in the file
    bool offsetForm = false;  // the offset was found from the file name, not given
    size_t entries = 0;
    size_t damaged = 0;
    std::string text;  // the listing
};

// offset: the bundle start in the file; without one, a file in the offset form (a second
// bundle header at the prefix length its name gives) is recognised, else byte 0 is used.
// When nothing opens at the offset but the whole bundle does at the other one (the offset
// form's prefix, or 0), the logged error says where the bundle starts.
InspectReport InspectBundle(const std::string& path, std::optional<uint64_t> offset = std::nullopt);

}  // namespace velde::pack
