/*
 * Holds one table of state behaviour types, keyed by name, and builds instances from it. The
 * header's Register passes a type to Add and then attaches fields to the entry Add returned.
 * Create finds the type, calls its factory and applies each JSON member through the field of the
 * same name.
 */
#include "engine/animation/state_behaviour.h"

#include <fmt/format.h>

#include <map>

namespace velde {

namespace {
// Built on first use, so registering during static initialisation works in whatever order files
// initialise. std::less<> lets Find look up a string_view without building a string.
std::map<std::string, std::unique_ptr<StateBehaviourType>, std::less<>>& Types() {
    static std::map<std::string, std::unique_ptr<StateBehaviourType>, std::less<>> types;
    return types;
}
}  // namespace

StateBehaviourType& StateBehaviourRegistry::Add(StateBehaviourType type) {
    // operator[] inserts a null slot for a new name, which marks a first registration.
    auto& slot = Types()[type.typeName];
    // Replaced in place, so pointers found earlier stay valid.
    if (slot) {
        *slot = std::move(type);
    } else {
        slot = std::make_unique<StateBehaviourType>(std::move(type));
    }
    return *slot;
}

const StateBehaviourType* StateBehaviourRegistry::Find(std::string_view typeName) {
    auto it = Types().find(typeName);
    return it == Types().end() ? nullptr : it->second.get();
}

std::unique_ptr<StateMachineBehaviour> StateBehaviourRegistry::Create(std::string_view typeName,
                                                                      const nlohmann::json& fields,
                                                                      FieldContext& ctx) {
    const StateBehaviourType* type = Find(typeName);
    if (!type) return nullptr;
    auto behaviour = type->create();
    if (fields.is_object()) {
        for (const auto& [name, value] : fields.items()) {
            ctx.field = name;
            const StateBehaviourField* field = nullptr;
            for (const auto& f : type->fields)
                if (f.name == name) field = &f;
            if (!field) {
                ctx.Warn(fmt::format("{0} has no field {1}", typeName, name));
                continue;
            }
            field->apply(*behaviour, value, ctx);
        }
        // Cleared so that later use of ctx does not carry the last member's name.
        ctx.field.clear();
    }
    return behaviour;
}

}  // namespace velde
