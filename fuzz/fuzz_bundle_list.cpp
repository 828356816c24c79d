// Reads arbitrary text as a bundle list ("asset_bundle_list.json") and compares it with
// itself and with an empty list: no crash, no hang; a list read back from its own JSON is the
// same list, and the comparisons name every file once.

#include "engine/core/log.h"
#include "framework/hotupdate/ab_list.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    using Framework::HotUpdate::ABList;
    using Framework::HotUpdate::CompareType;
    std::string text(reinterpret_cast<const char*>(data), size);
    ABList list;
    try {
        list = ABList::Parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string once = list.ToJson().dump();
    const ABList again = ABList::Parse(once);
    Check(again.ToJson().dump() == once);
    Check(ABList::CompareTo(list, again).size() == 0);
    const ABList none;
    auto added = ABList::CompareTo(list, none);
    auto removed = ABList::CompareTo(none, list);
    Check(added.size() == list.files.size() && removed.size() == list.files.size());
    for (const auto& [name, type] : added) Check(type == CompareType::Add);
    for (const auto& [name, type] : removed) Check(type == CompareType::Remove);
    return 0;
}
