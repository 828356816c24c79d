#pragma once
// Prefix length of a bundle file in the offset form: 32..159 bytes, derived from the file's
// lower-cased base name, so a bundle keeps its offset wherever it is installed. The loader
// computes it from the resolved path when it opens the file; this asks the loader, so the two
// can never disagree (non-ASCII names included).

#include <cstdint>
#include <string_view>

namespace velde::pack {

int32_t BundleOffsetForPath(std::string_view bundlePath);

}  // namespace velde::pack
