#pragma once
// Installing a set of files that belong together (the bundle configuration and the version
// record) so that a failure leaves every target as it was, and a crash or power loss at any
// moment leaves each target either old or new, never torn.
//
// A single file is replaced with velde::io::WriteFileAtomic. A group needs more than that: every
// file is first written beside its target and flushed; only when all are staged are they renamed
// over their targets in order. Should a later rename fail, the targets already replaced get
// their previous bytes back (kept as hard links while the group is committed).

#include <string>
#include <vector>

namespace Framework::HotUpdate {

struct FileToInstall {
    std::string target;
    std::string bytes;
};

// True when every target holds its new bytes; false, after a log line, with every target as it
// was before the call.
bool InstallFiles(const std::vector<FileToInstall>& files);

// Flushes every file written to the file system holding dir. Downloaded bundles are not flushed
// one by one (a flush per file costs about ten times the transfer of a small bundle); this one
// flush before the installation makes them durable before the configuration that names them.
void FlushFileSystemOf(const std::string& dir);

}  // namespace Framework::HotUpdate
