#pragma once
// One description per enumeration: its values and their names, written once beside the enum.
// Log lines take names from it (EnumName), parsers read names back (EnumFromName), and the
// binding layer makes the scripts' constants from it, so the three never disagree.
//
//   template <> struct velde::EnumDescription<Color> {
//       static constexpr velde::EnumEntry<Color> entries[] = {{Color::Red, "Red"}, {Color::Blue, "Blue"}};
//   };

#include <optional>
#include <string_view>

namespace velde {

template <class E>
struct EnumEntry {
    E value;
    const char* name;
};

// Specialised for each described enum with `static constexpr EnumEntry<E> entries[]`.
template <class E>
struct EnumDescription;

// The name of a value; fallback for a value the description does not hold.
template <class E>
constexpr const char* EnumName(E value, const char* fallback = "UNKNOWN") {
    for (const auto& entry : EnumDescription<E>::entries)
        if (entry.value == value) return entry.name;
    return fallback;
}

template <class E>
constexpr std::optional<E> EnumFromName(std::string_view name) {
    for (const auto& entry : EnumDescription<E>::entries)
        if (name == entry.name) return entry.value;
    return std::nullopt;
}

template <class E>
constexpr bool IsDescribedValue(E value) {
    for (const auto& entry : EnumDescription<E>::entries)
        if (entry.value == value) return true;
    return false;
}

}  // namespace velde
