#pragma once
// Internal: atomic file replacement (write a sibling temporary file, flush, rename).
// engine/io exposes it as io::WriteFileAtomic.

#include <optional>
#include <string>
#include <string_view>

namespace velde::detail {

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace velde::detail
