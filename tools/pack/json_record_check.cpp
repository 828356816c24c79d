/*
 * Tests whether text parses as a JSON object and, if not, returns the reason as a phrase for a
 * warning.
 */
#include "tools/pack/json_record_check.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velde::pack {

std::optional<std::string> JsonRecordProblem(std::string_view bytes) {
    nlohmann::json record;
    try {
        record = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." without
        // the library's prefix.
        std::string what = e.what();
        if (auto at = what.find("parse error "); at != std::string::npos) what = what.substr(at + 12);
        return fmt::format("not valid JSON ({0})", what);
    }
    // Null has its own message because the article chosen below would give "a null".
    if (record.is_null()) return std::string("not a JSON object (it is null)");
    if (!record.is_object())
        return fmt::format("not a JSON object (it is {0} {1})", record.is_array() ? "an" : "a", record.type_name());
    return std::nullopt;
}

}  // namespace velde::pack
