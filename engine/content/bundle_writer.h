#pragma once
// Builds bundle files. Output is deterministic: entries sorted by their lower-cased path, no
// timestamps, so the same inputs always give the same bytes.

#include "engine/content/bundle_format.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velde {

class BundleWriter {
public:
    // Adds one asset. Fails (false, with a log line) for an empty path or type name, a
    // path or type longer than the format allows, or a path already added in any letter case.
    bool Add(std::string_view assetPath, std::string_view typeName, std::string data);
    bool Contains(std::string_view assetPath) const;
    size_t size() const { return entries_.size(); }

    // The plain bundle file.
    std::string Build() const;
    // Writes the bundle behind `prefixLength` scrambling bytes (0 for a plain file), through
    // a temporary file renamed over the target, so a reader never sees a half-written bundle.
    bool WriteToFile(const std::string& path, uint64_t prefixLength = 0) const;

private:
    struct Pending {
        std::string assetPath;
        std::string typeName;
        std::string data;
    };
    std::map<std::string, Pending> entries_;  // by lower-cased path
};

// The offset form of a file: `prefixLength` bytes copied from the file's own start (repeated
// when the file is shorter than the prefix), then the whole file. A reader opens it at byte
// prefixLength.
std::string WithOffsetPrefix(std::string_view file, uint64_t prefixLength);

// Writes bytes beside path and renames them over it; false (with a log line) on failure.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

}  // namespace velde
