/*
 * Finds names by a linear scan in stored order; an absent name gives none, while a found variable
 * of unsupported type still throws from GetValue.
 */
#include "framework/variables/variable_array.h"

namespace Game::Variables {

int VariableArray::FindIndex(std::string_view name) const {
    for (size_t i = 0; i < variables_.size(); ++i) {
        if (variables_[i].Name() == name) return static_cast<int>(i);
    }
    return -1;
}

Value VariableArray::Get(std::string_view name) const {
    const int index = FindIndex(name);
    if (index < 0) return {};
    return variables_[static_cast<size_t>(index)].GetValue();
}

}  // namespace Game::Variables
