#pragma once
// Installing files so that a crash or power loss at any moment leaves either the old file or the
// new one, never a torn one: the bytes are written beside the target, flushed to disk, and the
// side file is renamed over the target.

#include <optional>
#include <string>
#include <string_view>

namespace Framework::HotUpdate {

// Writes bytes to "<target>.install" and flushes them; the side file's path, or nullopt after a
// log line.
std::optional<std::string> StageFile(const std::string& target, std::string_view bytes);
// Renames a staged file over its target and flushes the directory; false after a log line.
bool CommitStaged(const std::string& staged, const std::string& target);
void DiscardStaged(const std::string& staged);
// StageFile then CommitStaged.
bool ReplaceFileAtomically(const std::string& target, std::string_view bytes);
// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace Framework::HotUpdate
