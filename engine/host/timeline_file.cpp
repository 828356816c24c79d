/*
 * Loads a whole replay file into memory and parses it, turning each failure into a log line and an
 * empty result.
 */
#include "engine/host/timeline_file.h"

#include "engine/core/log.h"

#include <fstream>
#include <sstream>

namespace velde {

std::optional<nlohmann::json> ReadTimelineFile(const std::string& path, std::string_view option) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("{0}: cannot read {1}", option, path);
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, broken JSON gives a discarded value. That is not an array either, so
    // the check below catches both cases.
    nlohmann::json list = nlohmann::json::parse(text.str(), nullptr, false);
    if (!list.is_array()) {
        Log::Error("{0}: {1} is not a JSON list", option, path);
        return std::nullopt;
    }
    return list;
}

}  // namespace velde
