// velde inspect BUNDLE [--offset N|auto]: lists a bundle's contents and verifies every entry.

#include "apps/velde/command.h"
#include "tools/pack/bundle_offset.h"
#include "tools/pack/inspector.h"

#include <cstdio>
#include <optional>

namespace {

// Gives exit code 2 for an unusable offset, 1 when the bundle did not open or is damaged, and 0
// otherwise. Empty text leaves the optional unset, which InspectBundle receives as no choice made.
int Inspect(const std::string& path, const std::string& offsetText) {
    std::optional<uint64_t> offset;
    if (offsetText == "auto") {
        offset = uint64_t(velde::pack::BundleOffsetForPath(path));
    } else if (!offsetText.empty()) {
        try {
            size_t used = 0;
            offset = std::stoull(offsetText, &used);
            // stoull stops at the first non-digit and wraps a negative number. "12abc" leaves used
            // at 2 against a size of 5, and "-1" would become a huge count, so both are thrown
            // into the handler that also takes stoull's own exceptions.
            if (used != offsetText.size() || offsetText[0] == '-') throw std::invalid_argument("not a count");
        } catch (const std::exception&) {
            std::fprintf(stderr, "velde inspect: --offset takes a byte count or \"auto\", not \"%s\"\n",
                         offsetText.c_str());
            return 2;
        }
    }
    auto report = velde::pack::InspectBundle(path, offset);
    if (!report.opened) return 1;
    std::fputs(report.text.c_str(), stdout);
    return report.damaged ? 1 : 0;
}

velde::app::CommandSetup SetupInspect = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto path = std::make_shared<std::string>();
    auto offset = std::make_shared<std::string>();
    cmd.add_option("BUNDLE", *path, "Bundle file")->required();
    cmd.add_option("--offset", *offset,
                   "Bundle start in the file: a byte count, or \"auto\" for the offset form's prefix "
                   "(default: the offset form is recognised, else 0)");
    // Copies the shared pointers, because the strings are filled by parsing after this setup has
    // returned.
    return [=] { return Inspect(*path, *offset); };
};

velde::app::CommandRegistrar inspect_command{"inspect", "List a bundle's contents and verify it", SetupInspect};

}  // namespace
