#pragma once
// Answers "is this a regular file?" for many paths at once, reading each directory once instead
// of asking the file system per path. A check of a thousand bundles in one directory is one
// directory read, not a thousand path walks.
//
// The answers are those of std::filesystem::is_regular_file (links are followed) as the
// directories were when first read: an index is meant for one scan, not to be kept.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Framework {

class RegularFileIndex {
public:
    bool Contains(const std::filesystem::path& file);

private:
    struct Directory {
        bool listed = false;  // false: it could not be read, ask per path
        std::unordered_set<std::string> files;
    };
    const Directory& Read(const std::filesystem::path& dir);

    std::unordered_map<std::string, Directory> directories_;
};

}  // namespace Framework
