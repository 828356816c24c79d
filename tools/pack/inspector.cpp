#include "tools/pack/inspector.h"

#include "engine/content/bundle.h"
#include "engine/content/byte_source.h"
#include "tools/pack/bundle_offset.h"

#include <fmt/format.h>

namespace velde::pack {

namespace {

// A plain bundle has table or data bytes at the prefix length, almost never a header whose
// checksum holds; a file in the offset form has its real header there.
bool HasHeaderAt(const std::string& path, uint64_t offset) {
    std::string error;
    auto source = OpenFileSource(path, offset, &error);
    if (!source) return false;
    auto bytes = source->Read(0, bundle_format::kHeaderSize);
    return bytes && bundle_format::DecodeHeader(*bytes, &error).has_value();
}

}  // namespace

InspectReport InspectBundle(const std::string& path, std::optional<uint64_t> offset) {
    InspectReport report;
    if (offset) {
        report.offset = *offset;
    } else if (uint64_t guess = uint64_t(BundleOffsetForPath(path)); HasHeaderAt(path, guess)) {
        report.offset = guess;
        report.offsetForm = true;
    }
    auto bundle = Bundle::LoadFromFile(path, report.offset);  // logs why it cannot open
    if (!bundle) return report;
    report.opened = true;
    report.entries = bundle->entries().size();
    report.text = fmt::format("bundle {0} (offset {1}{2}, {3} entries)\n", path, report.offset,
                              report.offsetForm ? ", offset form" : "", report.entries);
    uint64_t total = 0;
    for (const auto& e : bundle->entries()) {
        std::string error;
        bool ok = Bundle::ReadVerified(*bundle->source(), e, &error).has_value();
        if (!ok) ++report.damaged;
        total += e.size;
        report.text += fmt::format("  {0:<60} {1:<22} {2:>10}{3}\n", e.assetPath, e.typeName, e.size,
                                   ok ? "" : "  DAMAGED: " + error);
    }
    report.text += fmt::format("{0} bytes of data, {1}\n", total,
                               report.damaged ? fmt::format("{0} damaged entries", report.damaged)
                                              : std::string("all checksums good"));
    return report;
}

}  // namespace velde::pack
