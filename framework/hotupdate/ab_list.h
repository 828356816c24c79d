#pragma once
// A bundle list: per bundle file of one published content set, its MD5 digest and size.
// Comparing the list of the installed content with a newer one tells the publisher which files
// were added, removed or modified.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/enum_description.h"

#include "framework/hotupdate/ordered_map.h"

namespace Framework::HotUpdate {

enum class CompareType : int32_t {
    Add = 0,
    Remove = 1,
    Modify = 2,
};

}  // namespace Framework::HotUpdate

template <>
struct velde::EnumDescription<Framework::HotUpdate::CompareType> {
    using E = Framework::HotUpdate::CompareType;
    static constexpr EnumEntry<E> entries[] = {{E::Add, "Add"}, {E::Remove, "Remove"}, {E::Modify, "Modify"}};
};

namespace Framework::HotUpdate {

inline const char* CompareTypeName(CompareType type) { return velde::EnumName(type, "?"); }

struct ABFileInfo {
    std::optional<std::string> strmd5;
    int32_t size = 0;
    friend bool operator==(const ABFileInfo&, const ABFileInfo&) = default;
};

class ABList {
public:
    std::string platform;
    // File name -> info, in the order the list was written; names compare case-sensitively.
    OrderedMap<ABFileInfo> files;

    // Per file name: removals first (old order), then additions and modifications in the new
    // list's order. Unchanged files do not appear; only the digests are compared.
    static OrderedMap<CompareType> CompareTo(const ABList& newList, const ABList& oldList);

    static ABList Parse(const std::string& jsonText);
    static ABList FromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json ToJson() const;
};

}  // namespace Framework::HotUpdate
