/*
 * Turns a finished pack's summary into an indented JSON record and a short text for a person, and
 * supplies a callback that draws progress on stderr. The two report functions only read the
 * summary and keep nothing between calls, while the progress callback carries its own start time
 * and shown flag. Sizes stay plain byte counts in the JSON; the text passes them through ByteSize.
 */
#include "tools/pack/pack_report.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace velde::pack {

namespace {

// These words are the values of "change" in the JSON record, so renaming one changes the record's
// format.
const char* ChangeName(BundleReport::Change change) {
    switch (change) {
        case BundleReport::Change::Added: return "added";
        case BundleReport::Change::Changed: return "changed";
        case BundleReport::Change::Unchanged: return "unchanged";
    }
    return "unknown";
}

}  // namespace

std::function<void(std::string_view, size_t, size_t)> TerminalProgress() {
    // The empty function tests false, so a caller must check it before calling.
    if (::isatty(STDERR_FILENO) != 1) return {};
    // Redrawn at most every 1/16 of a stage; short packs show nothing.
    const auto started = std::chrono::steady_clock::now();
    return [started, shown = false](std::string_view stage, size_t done, size_t total) mutable {
        // The clock starts when TerminalProgress is called, not at the first report. Once a line
        // has been drawn the delay no longer applies.
        if (!shown && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(300)) return;
        shown = true;
        // The minimum of 1 avoids a modulo by zero when total is below 16. With total 100 the step
        // is 6: it draws at 6, 12, up to 96, and at 100.
        size_t step = std::max<size_t>(1, total / 16);
        if (done % step != 0 && done != total) return;
        // A string_view need not end in a null byte, so its length is passed as the precision.
        std::fprintf(stderr, "\r%.*s %zu/%zu", int(stage.size()), stage.data(), done, total);
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

std::string ByteSize(uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{0} B", bytes);
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes) / 1024;
    size_t unit = 0;
    // Stops at the last unit, so larger sizes stay in TiB. 1536 bytes skip the loop and give "1.5
    // KiB"; 1048576 start at 1024 KiB, pass once and give "1.0 MiB".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{0:.1f} {1}", value, units[unit]);
}

std::string PackReportJson(const PackSummary& summary) {
    using Json = nlohmann::ordered_json;
    Json bundles = Json::array();
    for (const auto& b : summary.bundleReports) {
        // ordered_json keeps the keys in the order written here, which keeps records easy to
        // compare.
        bundles.push_back(Json{{"path", b.path},
                               {"name", b.name},
                               {"size", b.size},
                               {"md5", b.md5},
                               {"assets", b.assets},
                               {"dependencies", b.dependencies},
                               {"change", ChangeName(b.change)},
                               {"rebuilt", b.rebuilt},
                               {"assetsAdded", b.assetsAdded},
                               {"assetsRemoved", b.assetsRemoved},
                               {"assetsChanged", b.assetsChanged}});
    }
    Json report{{"bundleCount", summary.bundles},
                {"assetCount", summary.assets},
                {"totalSize", summary.totalSize},
                {"seconds", summary.seconds},
                {"incremental", summary.incremental},
                {"sourcesRead", summary.sourcesRead},
                {"bundlesRebuilt", summary.bundlesRebuilt},
                {"warnings", summary.warnings},
                {"bundles", std::move(bundles)},
                {"removedBundles", summary.removedBundles}};
    // dump throws on a string that is not UTF-8, so the paths in the summary must be valid UTF-8.
    return report.dump(2) + "\n";
}

std::string PackSummaryText(const PackSummary& summary, size_t largest) {
    std::string text = fmt::format("{0} bundles, {1} in all", summary.bundles, ByteSize(summary.totalSize));
    size_t changed = 0, added = 0;
    for (const auto& b : summary.bundleReports) {
        changed += b.change == BundleReport::Change::Changed;
        added += b.change == BundleReport::Change::Added;
    }
    text += fmt::format("; against the last pack {0} changed, {1} added, {2} removed\n", changed, added,
                        summary.removedBundles.size());
    // Pointers spare copying each report with its asset lists; they hold because the summary is
    // not changed here.
    std::vector<const BundleReport*> bySize;
    for (const auto& b : summary.bundleReports) bySize.push_back(&b);
    // Stable, so bundles of equal size keep the order they have in the summary.
    std::stable_sort(bySize.begin(), bySize.end(), [](auto* x, auto* y) { return x->size > y->size; });
    if (bySize.size() > largest) bySize.resize(largest);
    if (!bySize.empty()) text += "largest bundles:\n";
    for (const BundleReport* b : bySize) text += fmt::format("  {0:>10}  {1}\n", ByteSize(b->size), b->path);
    text += fmt::format("{0} of {1} bundles built, {2} of {3} sources read{4}, in {5:.3f} s\n",
                        summary.bundlesRebuilt, summary.bundles, summary.sourcesRead, summary.assets,
                        summary.incremental ? " (incremental)" : "", summary.seconds);
    return text;
}

}  // namespace velde::pack
