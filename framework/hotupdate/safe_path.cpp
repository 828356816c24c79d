/*
 * Judges relative paths by their text alone, without touching the file system, and joins them to a
 * root directory.
 */
#include "framework/hotupdate/safe_path.h"

#include <algorithm>

#include "framework/base/io.h"

namespace Framework::HotUpdate {

bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    std::string normal(path);
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (normal.front() == '/') return false;
    // A drive letter ("C:") is a rooted path on the platforms that have them.
    if (normal.size() >= 2 && normal[1] == ':') return false;
    // Counts the directories entered so far: "a/../b" goes 1, 0, 1 and passes, while "a/../../b"
    // reaches -1 and is refused at once, even though a later part goes down again.
    int depth = 0;
    size_t start = 0;
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        std::string_view part(normal.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    // A path that ends at the root itself, such as "." or "a/..", has depth 0 and names nothing
    // below it.
    return depth > 0;
}

bool IsSafeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string JoinUnderRoot(const std::string& root, std::string_view relative) {
    // The shared join, except that a rooted part never replaces the root.
    std::string rel(relative);
    NormalizeSlashes(rel);
    // Leading slashes are dropped, so "/a/b" is joined as "a/b", and a path of slashes alone
    // becomes an empty part. Refusing ".." is the job of IsSafeRelativePath, not of this join.
    size_t first = rel.find_first_not_of('/');
    return IO::CombinePath(root, first == std::string::npos ? std::string_view() : std::string_view(rel).substr(first));
}

}  // namespace Framework::HotUpdate
