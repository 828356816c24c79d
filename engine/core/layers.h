#pragma once
// Named layers (32 of them) and layer masks; tags are free strings, "Untagged" by default.

#include <initializer_list>
#include <string>
#include <string_view>

namespace velde {

inline constexpr int kLayerCount = 32;
inline constexpr const char* kUntaggedTag = "Untagged";

class LayerMask {
public:
    LayerMask() = default;
    constexpr LayerMask(int mask) : value(mask) {}
    int value = 0;
    operator int() const { return value; }
    bool Contains(int layer) const { return layer >= 0 && layer < kLayerCount && (value >> layer) & 1; }

    // Built in: "Default"=0, "TransparentFX"=1, "Ignore Raycast"=2, "Water"=4, "UI"=5.
    static int NameToLayer(std::string_view name);  // -1 when unknown
    static std::string LayerToName(int layer);      // empty when unnamed or out of range
    static int GetMask(std::initializer_list<std::string_view> names);  // unknown names are skipped
    // Names a user layer (8..31 by convention; any index is accepted). Empty name clears it.
    static bool SetLayerName(int layer, std::string name);
};

}  // namespace velde
