// Reads arbitrary text as a bundle list ("asset_bundle_list.json") and compares it with
// itself and with an empty list: no crash, no hang; a list read back from its own JSON is the
// same list, and the comparisons name every file once.

#include "fuzz/record_round_trip.h"
#include "framework/hotupdate/ab_list.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velde::fuzz::SilenceLog();
    using Framework::HotUpdate::ABList;
    using Framework::HotUpdate::CompareType;
    auto read = [](const std::string& text) { return ABList::Parse(text); };
    auto write = [](const ABList& l) { return l.ToJson().dump(); };
    const auto parsed = velde::fuzz::ReadOrRefuse(std::string(reinterpret_cast<const char*>(data), size), read);
    if (!parsed) return 0;
    const ABList& list = *parsed;
    velde::fuzz::CheckRoundTrip(list, read, write);
    Check(ABList::CompareTo(list, read(write(list))).size() == 0);
    const ABList none;
    auto added = ABList::CompareTo(list, none);
    auto removed = ABList::CompareTo(none, list);
    Check(added.size() == list.files.size() && removed.size() == list.files.size());
    for (const auto& [name, type] : added) Check(type == CompareType::Add);
    for (const auto& [name, type] : removed) Check(type == CompareType::Remove);
    return 0;
}
