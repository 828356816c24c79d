// velde inspect BUNDLE [--offset N|auto]: lists a bundle's contents and verifies every entry.

#include "apps/velde/command.h"
#include "engine/content/bundle.h"
#include "engine/content/byte_source.h"
#include "tools/pack/bundle_offset.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

int Inspect(const std::string& path, const std::string& offsetText) {
    uint64_t offset = 0;
    if (offsetText == "auto") {
        offset = uint64_t(velde::pack::BundleOffsetForPath(path));
    } else if (!offsetText.empty()) {
        try {
            size_t used = 0;
            offset = std::stoull(offsetText, &used);
            if (used != offsetText.size()) throw std::invalid_argument("trailing text");
        } catch (const std::exception&) {
            std::fprintf(stderr, "velde inspect: --offset takes a byte count or \"auto\", not \"%s\"\n",
                         offsetText.c_str());
            return 2;
        }
    }
    auto bundle = velde::Bundle::LoadFromFile(path, offset);  // logs why it cannot open
    if (!bundle) return 1;
    std::string out = fmt::format("bundle {0} (offset {1}, {2} entries)\n", path, offset, bundle->entries().size());
    size_t damaged = 0;
    uint64_t total = 0;
    for (const auto& e : bundle->entries()) {
        std::string error;
        bool ok = velde::Bundle::ReadVerified(*bundle->source(), e, &error).has_value();
        if (!ok) ++damaged;
        total += e.size;
        out += fmt::format("  {0:<60} {1:<22} {2:>10}{3}\n", e.assetPath, e.typeName, e.size,
                           ok ? "" : "  DAMAGED: " + error);
    }
    out += fmt::format("{0} bytes of data, {1}\n", total,
                       damaged ? fmt::format("{0} damaged entries", damaged) : std::string("all checksums good"));
    std::fputs(out.c_str(), stdout);
    return damaged ? 1 : 0;
}

velde::app::CommandSetup SetupInspect = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto path = std::make_shared<std::string>();
    auto offset = std::make_shared<std::string>();
    cmd.add_option("BUNDLE", *path, "Bundle file")->required();
    cmd.add_option("--offset", *offset,
                   "Bundle start in the file: a byte count, or \"auto\" for the offset form's prefix");
    return [=] { return Inspect(*path, *offset); };
};

velde::app::CommandRegistrar inspect_command{"inspect", "List a bundle's contents and verify it", SetupInspect};

}  // namespace
