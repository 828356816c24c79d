#pragma once
// File helpers. Failures are values: nullopt, false or -1, never exceptions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde::io {

std::optional<std::string> ReadFile(const std::string& path);
// Creates missing parent directories.
bool WriteFile(const std::string& path, std::string_view bytes);
// Writes a sibling temporary file, flushes it to disk and renames it over the target, so
// readers see the old or the new content, never a mix.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);
bool AppendFile(const std::string& path, std::string_view bytes);

bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);
int64_t FileSize(const std::string& path);      // -1 when missing
bool CreateDirectories(const std::string& path);  // true when it exists afterwards
bool DeleteFile(const std::string& path);       // true when gone afterwards
bool DeleteDirectory(const std::string& path);  // recursive; true when gone afterwards
bool CopyFile(const std::string& from, const std::string& to);  // overwrites
bool MoveFile(const std::string& from, const std::string& to);  // overwrites
// Regular files below a directory, as paths relative to it with '/' separators, sorted.
std::vector<std::string> ListFiles(const std::string& directory, bool recursive = true);

// "a\\b" -> "a/b"; joins with exactly one '/'.
std::string NormalizeSlashes(std::string path);
std::string JoinPath(std::string_view a, std::string_view b);
std::string ParentPath(const std::string& path);
std::string FileName(const std::string& path);

}  // namespace velde::io
