#pragma once
// A behaviour that lets scripts look up references and settings configured on a scene
// object by name (its Variables, stored with the template or scene).
//
// Copies made by instantiating an object template keep their references inside their own
// tree: a variable that names an object (or a component) of the template names the
// matching object of the copy, not the template's.

#include "framework/base/disposable.h"
#include "framework/variables/variable_array.h"

#include "engine/core/behaviour.h"

#include <string_view>
#include <typeindex>
#include <vector>

class ReferenceCollector : public velde::Behaviour, public Framework::IDisposable {
public:
    ReferenceCollector() = default;
    ReferenceCollector(const ReferenceCollector& other);

    // The value of the first variable of that name; none when there is none.
    Game::Variables::Value Get(std::string_view name);
    template <typename T>
    T Get(std::string_view name) {
        return Variables().Get<T>(name);
    }

    // Disposes each variable in order (UI controls referenced by component variables lose
    // their listeners).
    void Dispose() override;

    Game::Variables::VariableArray& Variables();
    void SetVariables(Game::Variables::VariableArray variables);

    void Awake() override;

    // Makes the type nameable by serialized content ("ReferenceCollector", field "Variables").
    static void Register();

private:
    // Where a reference of the original pointed inside its template, relative to the
    // original's object: up some parents, then down by child index, then optionally the
    // n-th component of one exact type.
    struct CopiedReference {
        size_t variable;
        int up;
        std::vector<int> down;
        std::type_index componentType = typeid(void);
        int componentOrdinal = -1;
    };
    void ResolveCopiedReferences();

    Game::Variables::VariableArray Variables_;
    std::vector<CopiedReference> _copied;
};
