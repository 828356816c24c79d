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

bool OpensAt(const std::string& path, uint64_t offset) {
    std::string error;
    return Bundle::ReadImage(path, offset, &error).has_value();
}

// A bundle that does not open at the offset asked for may still be a whole bundle read from
// the wrong byte: the offset form's prefix repeats the header, so reading it from byte 0
// reports a damaged table rather than "wrong offset". Says where it does start.
std::string OpenFailure(const std::string& path, uint64_t offset, const std::string& reason) {
    uint64_t prefix = uint64_t(BundleOffsetForPath(path));
    if (offset != prefix && OpensAt(path, prefix))
        return fmt::format("nothing opens at byte {0}: this file is in the offset form; its bundle starts at byte {1}",
                           offset, prefix);
    if (offset != 0 && OpensAt(path, 0))
        return fmt::format("nothing opens at byte {0}: this file is a plain bundle; it starts at byte 0", offset);
    return reason;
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
    std::string error;
    auto image = Bundle::ReadImage(path, report.offset, &error);
    if (!image) {
        Bundle::LogOpenFailure(path, OpenFailure(path, report.offset, error));
        return report;
    }
    auto bundle = Bundle::FromImage(std::move(*image));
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
