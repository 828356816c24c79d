#pragma once
// A named, typed value that content authors attach to a scene object so that scripts can
// fetch references and settings by name. References (objects, components, data assets,
// sprites) are held weakly; plain values are stored as one text in DataConverter's encoding.

#include "engine/core/object.h"
#include "framework/variables/value_types.h"
#include "framework/variables/variable_type.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>

namespace Game::Variables {

// The value of a variable: none, a reference, or one of the plain values.
using Value = std::variant<std::monostate, velde::Object*, bool, int32_t, float, std::string, Color,
                           glm::vec2, glm::vec3, glm::vec4>;

// Raised for a variable whose type is outside VariableType.
class NotSupportedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Raised when a value of one type is asked for (or given) as another.
class InvalidCastError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class Variable {
public:
    // Removes the event listeners of one UI control.
    using ClearAction = std::function<void(velde::Object&)>;
    using ClearActionMap = std::unordered_map<std::type_index, ClearAction>;

    Variable() = default;
    Variable(std::string name, VariableType type) : name_(std::move(name)), variableType_(type) {}

    // The authored form: what a scene or template stores for the variable.
    static Variable FromStored(std::string name, VariableType type, std::string dataValue,
                               velde::Object* objectValue = nullptr);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    VariableType GetVariableType() const { return variableType_; }
    // The type of the value: the referenced object's own type when one is set, else the
    // declared kind; for plain types the plain C++ type.
    std::type_index ValueType() const;

    // Reference types take an engine object or none; plain types a value of their own type.
    void SetValue(const Value& value);
    Value GetValue() const;

    // T is an engine object pointer (SceneObject*, Component*, ...) or a plain value type.
    template <typename T>
    T GetValue() const;
    template <typename T>
    void SetValue(const T& value) {
        SetValue(Value(value));
    }

    // For a Component variable holding a UI control: removes the control's listeners. Only
    // the exact control types have an action; a subclass is left alone.
    void Dispose();

    const std::string& dataValue() const { return dataValue_; }
    velde::Object* objectValue() const { return objectValue_.get(); }

    // Process-wide table of clear actions, built on first use.
    static ClearActionMap& INIT_CLEAR_ACTIONS();
    // Adds the action for a control type (the UI module registers its controls here).
    template <typename T>
    static void AddClearAction(std::function<void(T&)> action) {
        INIT_CLEAR_ACTIONS()[std::type_index(typeid(T))] = [action = std::move(action)](velde::Object& o) {
            action(static_cast<T&>(o));
        };
    }

private:
    [[noreturn]] void ThrowCast(const char* wanted) const;
    void CheckKnown() const;

    static ClearActionMap* CLEAR_ACTIONS;

    std::string name_;
    velde::Ref<velde::Object> objectValue_;
    std::string dataValue_;
    VariableType variableType_ = VariableType::Object;
};

template <typename T>
T Variable::GetValue() const {
    Value v = GetValue();
    if constexpr (std::is_pointer_v<T>) {
        using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<velde::Object, Target>, "references are engine objects");
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        auto* object = std::get_if<velde::Object*>(&v);
        if (!object) ThrowCast(typeid(Target).name());
        if (!*object) return nullptr;
        auto* cast = dynamic_cast<T>(*object);
        if (!cast) ThrowCast(typeid(Target).name());
        return cast;
    } else {
        auto* plain = std::get_if<T>(&v);
        if (!plain) ThrowCast(typeid(T).name());
        return *plain;
    }
}

}  // namespace Game::Variables
