#pragma once
// Checks the JSON records the pack copies beside the bundles (app_info.json and the like).
// They are copied byte for byte whatever they hold; a record the app cannot read is worth
// a warning at pack time rather than a surprise at boot.

#include <optional>
#include <string>
#include <string_view>

namespace velde::pack {

// nullopt for a JSON object; else what is wrong: "not valid JSON (at line 1, column 2: ...)"
// or "not a JSON object (it is an array)".
std::optional<std::string> JsonRecordProblem(std::string_view bytes);

}  // namespace velde::pack
