/*
 * Holds one process-wide map from type name to component description, which Add fills and the
 * lookups read. An entry counts as registered only while its add function is set: Unregister
 * blanks the entry instead of erasing it, and Find and TypeNames pass over blank ones.
 */
#include "engine/content/component_registry.h"

#include <map>

namespace velde {
namespace {

// Entries are never freed while the process runs, so pointers handed out stay valid across
// re-registration.
std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>>& Types() {
    // Built on first use, so registrations made during static initialization find it ready.
    static std::map<std::string, std::unique_ptr<ComponentTypeInfo>, std::less<>> types;
    return types;
}

}  // namespace

const FieldInfo* ComponentTypeInfo::FindField(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

ComponentTypeInfo& ComponentRegistry::Add(ComponentTypeInfo info) {
    auto& types = Types();
    auto it = types.find(info.typeName);
    if (it == types.end()) {
        // Copied, because info is still to be moved from as a whole.
        std::string name = info.typeName;
        it = types.emplace(std::move(name), std::make_unique<ComponentTypeInfo>()).first;
    }
    *it->second = std::move(info);
    return *it->second;
}

const ComponentTypeInfo* ComponentRegistry::Find(std::string_view typeName) {
    auto& types = Types();
    auto it = types.find(typeName);
    return it == types.end() || !it->second->add ? nullptr : it->second.get();
}

// Scans in name order, so a type registered under two names yields the name that sorts first.
const ComponentTypeInfo* ComponentRegistry::Find(std::type_index type) {
    for (const auto& [name, info] : Types())
        if (info->add && info->type == type) return info.get();
    return nullptr;
}

std::vector<std::string> ComponentRegistry::TypeNames() {
    std::vector<std::string> names;
    for (const auto& [name, info] : Types())
        if (info->add) names.push_back(name);
    return names;
}

void ComponentRegistry::Unregister(std::string_view typeName) {
    auto& types = Types();
    if (auto it = types.find(typeName); it != types.end()) *it->second = ComponentTypeInfo{};
}

}  // namespace velde
