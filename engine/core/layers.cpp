/*
 * Keeps one process-wide table of 32 layer names and turns names into indices, indices into names,
 * and lists of names into bit masks. Lookups and renames share that table, so a rename shows in
 * the next lookup.
 */
#include "engine/core/layers.h"

#include <array>

namespace velde {

namespace {
std::array<std::string, kLayerCount>& names() {
    static std::array<std::string, kLayerCount> n = [] {
        std::array<std::string, kLayerCount> a;
        a[0] = "Default";
        a[1] = "TransparentFX";
        a[2] = "Ignore Raycast";
        a[4] = "Water";
        a[5] = "UI";
        return a;
    }();
    return n;
}
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so without this check an empty name would at first match
    // index 3.
    if (name.empty()) return -1;
    auto& n = names();
    for (int i = 0; i < kLayerCount; ++i)
        if (n[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    return layer >= 0 && layer < kLayerCount ? names()[layer] : std::string();
}

// With the built-in names, "Default" and "UI" give 1 | 32 = 33.
int LayerMask::GetMask(std::initializer_list<std::string_view> layerNames) {
    int mask = 0;
    for (auto name : layerNames)
        if (int layer = NameToLayer(name); layer >= 0) mask |= 1 << layer;
    return mask;
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) return false;
    names()[layer] = std::move(name);
    return true;
}

}  // namespace velde
