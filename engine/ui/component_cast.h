#pragma once
// Type tests on components for the UI's walks over whole canvases: a dynamic_cast per
// component is most of a raycast's cost, so each answer is remembered per concrete type
// (keyed by its type_info's address; a miss only costs the dynamic_cast again).

#include "engine/core/component.h"
#include "engine/core/scene_object.h"

#include <typeinfo>
#include <utility>
#include <vector>

namespace velde::ui {

// Whether the component is a T (T a class derived from Component).
template <typename T>
bool IsA(const Component* c) {
    static std::vector<std::pair<const std::type_info*, bool>> known;
    const std::type_info* type = &typeid(*c);
    for (const auto& [t, yes] : known)
        if (t == type) return yes;
    const bool yes = dynamic_cast<const T*>(c) != nullptr;
    known.emplace_back(type, yes);
    return yes;
}

template <typename T>
T* As(Component* c) {
    return c && IsA<T>(c) ? static_cast<T*>(c) : nullptr;
}

// The object's first component that is a T; null when none is.
template <typename T>
T* Find(const SceneObject& o) {
    const int n = o.componentCount();
    for (int i = 0; i < n; ++i)
        if (T* t = As<T>(o.GetComponentAt(i))) return t;
    return nullptr;
}

// Visits each T of the object and its active descendants, in hierarchy order.
template <typename T, typename F>
void ForEachInTree(SceneObject& o, F&& visit) {
    if (!o.activeInHierarchy()) return;
    const int n = o.componentCount();
    for (int i = 0; i < n; ++i)
        if (T* t = As<T>(o.GetComponentAt(i))) visit(t);
    for (Transform* child : o.transform()->children()) ForEachInTree<T>(*child->sceneObject(), visit);
}

}  // namespace velde::ui
