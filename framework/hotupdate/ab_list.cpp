/*
 * Converts bundle lists between JSON and memory and compares two of them. Parse hands its text to
 * FromJson, and ToJson writes the keys FromJson reads, so a key renamed on one side must be
 * renamed on the other.
 */
#include "framework/hotupdate/ab_list.h"

#include "framework/base/json_fields.h"

namespace Framework::HotUpdate {

using namespace Framework::json_fields;

OrderedMap<CompareType> ABList::CompareTo(const ABList& newList, const ABList& oldList) {
    OrderedMap<CompareType> result;
    // With old files a and b, and new files b (other digest) and c, the result is a Remove, b
    // Modify, c Add.
    for (const auto& [name, info] : oldList.files)
        if (!newList.files.Contains(name)) result.TryAdd(name, CompareType::Remove);
    for (const auto& [name, info] : newList.files) {
        if (const ABFileInfo* old = oldList.files.Find(name)) {
            // A missing digest equals another missing one and differs from any present one.
            if (old->strmd5 != info.strmd5) result.TryAdd(name, CompareType::Modify);
        } else {
            result.TryAdd(name, CompareType::Add);
        }
    }
    return result;
}

ABList ABList::Parse(const std::string& jsonText) { return FromJson(Json::parse(jsonText)); }

ABList ABList::FromJson(const Json& json) {
    RequireObject(json, "bundle list");
    ABList list;
    Read(json, "platform", list.platform);
    // A null "files" value leaves the list empty, with no failure.
    if (const Json* files = Member(json, "files"); files && !files->is_null()) {
        RequireObject(*files, "\"files\"");
        for (const auto& [name, entry] : files->items()) {
            RequireObject(entry, "bundle list entry");
            ABFileInfo info;
            Read(entry, "strmd5", info.strmd5);
            Read(entry, "size", info.size);
            list.files.TryAdd(name, std::move(info));
        }
    }
    return list;
}

Json ABList::ToJson() const {
    Json entries = Json::object();
    for (const auto& [name, info] : files) entries[name] = Json{{"strmd5", Nullable(info.strmd5)}, {"size", info.size}};
    return Json{{"platform", platform}, {"files", std::move(entries)}};
}

}  // namespace Framework::HotUpdate
