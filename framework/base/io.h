#pragma once
// Path joining and normalisation, and a few directory helpers. Paths use "/" only: every
// "\\" is turned into "/".

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Framework {

class IO {
public:
    // The platform's path join: a rooted part discards everything before it, a "/" is put
    // between parts only where the left one does not end with a separator, empty parts are
    // skipped; then every "\\" becomes "/".
    static std::string CombinePath(std::string_view p1, std::string_view p2);
    static std::string CombinePath(std::string_view p1, std::string_view p2, std::string_view p3);
    static std::string CombinePath(std::string_view p1, std::string_view p2, std::string_view p3,
                                   std::string_view p4);

    // Lower-case, then "\\" to "/".
    static std::string StandardizePath(std::string_view path);

    // The part of path1 after the first occurrence of path2 (one "/" right after it is
    // skipped), or nullopt when path2 does not occur. Both are normalised first.
    static std::optional<std::string> ExtractPath(std::string_view path1, std::string_view path2);

    // The last component of a path ("assets/gamesource" -> "gamesource"), a trailing separator
    // allowed. The component may hold word characters and spaces with at most one dot; when
    // the path has no such last component (no separator, two dots...) it comes back whole.
    static std::string GetBaseNameOfPath(std::string_view path);

    // Creates dir and its missing parents.
    static void MakeSureDirectoryExist(const std::string& dir);
    // Deletes dir with its contents if it exists, then creates it.
    static void MakeSureDirectoryEmpty(const std::string& dir);
    // Copies source over dest (dest's directory created); warns when source is missing.
    static void CopyFileForce(const std::string& source, const std::string& dest);
};

// "\\" to "/" in place; the one normalisation every path goes through.
void NormalizeSlashes(std::string& path);

// The one path join behind IO::CombinePath and Util::CombinePath. Every part has "\\" turned
// into "/" and parts are joined left to right with one "/" at each seam; the two rules differ
// only at the edges:
//  - Platform: a part that begins with "/" replaces everything before it, empty parts are
//    skipped, and a "/" is added only where the left side does not end with one;
//  - OneSlash: a "/" ending the left side and one starting the right side become one "/"
//    (an empty part still adds its "/"); one part comes back as it is.
enum class PathJoinRule { Platform, OneSlash };
std::string JoinPath(std::span<const std::string_view> parts, PathJoinRule rule);
inline std::string JoinPath(std::initializer_list<std::string_view> parts, PathJoinRule rule) {
    return JoinPath(std::span<const std::string_view>(parts.begin(), parts.size()), rule);
}
// ASCII lower-casing, the form asset paths are looked up in.
std::string ToLowerAscii(std::string_view text);

}  // namespace Framework
