#pragma once
// Paths that come from the update server name files below the local root directory. One that is
// absolute, climbs out with "..", or is empty would let the server write or overwrite any file
// the app can reach, so it is refused before anything is written.

#include <string>
#include <string_view>

namespace Framework::HotUpdate {

// True for a non-empty relative path ("/" or "\" separated) that stays below its root.
bool IsSafeRelativePath(std::string_view path);
// True for a single file-name component (no separator, not "." or "..").
bool IsSafeFileName(std::string_view name);
// root joined with a relative path, "\" turned into "/"; unlike IO::CombinePath, a rooted
// relative part stays below root.
std::string JoinUnderRoot(const std::string& root, std::string_view relative);

}  // namespace Framework::HotUpdate
