#pragma once
// The build report of a pack: a JSON record of every bundle (size, assets, dependencies and
// how it compares with the last pack) and a few lines for a person.

#include "tools/pack/packer.h"

#include <functional>
#include <string>
#include <string_view>

namespace velde::pack {

// {"bundleCount", "assetCount", "totalSize", "seconds", "incremental", "sourcesRead",
//  "bundlesRebuilt", "warnings", "bundles": [{"path", "name", "size", "md5", "assets",
//  "dependencies", "change": "added" | "changed" | "unchanged", "rebuilt",
//  "assetsAdded", "assetsRemoved", "assetsChanged"}], "removedBundles": [...]}
std::string PackReportJson(const PackSummary& summary);

// Bundle count, total size, the largest bundles (at most `largest`), what was built again
// and the time taken; ends with a newline.
std::string PackSummaryText(const PackSummary& summary, size_t largest = 5);

// The progress of a pack on a terminal (stderr): one line per stage, rewritten in place once
// the pack has run for a moment. Empty when stderr is not a terminal.
std::function<void(std::string_view stage, size_t done, size_t total)> TerminalProgress();

// "1.5 KiB", "3.2 MiB".
std::string ByteSize(uint64_t bytes);

}  // namespace velde::pack
