/*
 * Answers questions about VariableType from its EnumDescription table, so a new kind needs an
 * entry there to count as known.
 */
#include "framework/variables/variable_type.h"


namespace Game::Variables {

bool IsKnownVariableType(VariableType type) { return velde::IsDescribedValue(type); }

std::string_view VariableTypeName(VariableType type) { return velde::EnumName(type, ""); }

std::optional<VariableType> VariableTypeFromName(std::string_view name) { return velde::EnumFromName<VariableType>(name); }

// A number outside the enum also gives false, so Variable checks for known types before relying on
// this.
bool IsReferenceType(VariableType type) {
    switch (type) {
        case VariableType::Object:
        case VariableType::SceneObject:
        case VariableType::Component:
        case VariableType::DataAsset:
        case VariableType::Sprite:
            return true;
        default:
            return false;
    }
}

}  // namespace Game::Variables
