#pragma once
// The ordered variables of one holder, looked up by name.

#include "framework/variables/variable.h"

#include <span>
#include <string_view>
#include <vector>

namespace Game::Variables {

class VariableArray {
public:
    VariableArray() = default;
    VariableArray(std::vector<Variable> variables) : variables_(std::move(variables)) {}

    std::span<const Variable> Variables() const { return variables_; }
    Variable& operator[](size_t index) { return variables_.at(index); }
    const Variable& operator[](size_t index) const { return variables_.at(index); }
    size_t size() const { return variables_.size(); }

    // The value of the first variable with exactly this name; none when there is no such one.
    Value Get(std::string_view name) const;
    template <typename T>
    T Get(std::string_view name) const {
        const int index = FindIndex(name);
        if (index < 0) return T{};
        return variables_[static_cast<size_t>(index)].GetValue<T>();
    }
    // Index of the first variable with exactly this name, or -1.
    int FindIndex(std::string_view name) const;

    std::vector<Variable>& list() { return variables_; }
    const std::vector<Variable>& list() const { return variables_; }
    operator const std::vector<Variable>&() const { return variables_; }

private:
    std::vector<Variable> variables_;
};

}  // namespace Game::Variables
