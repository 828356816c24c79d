#pragma once
// Reads the file of a replay option (--input, --messages): a JSON list of timeline entries.
// A file that cannot be read, or that is not a JSON list, gives one error line naming the
// option and the file, and nothing.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace velde {

std::optional<nlohmann::json> ReadTimelineFile(const std::string& path, std::string_view option);

}  // namespace velde
