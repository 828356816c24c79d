#pragma once
// The component types that serialized object trees can name, with their settable fields.
//
// A subsystem registers each of its components once, before content is read:
//
//   ComponentRegistry::Register<Spinner>("Spinner")
//       .Field("speed", &Spinner::speed)                                   // a public member
//       .Field<std::string>("label", [](Spinner& s, std::string v) { s.SetLabel(std::move(v)); });
//
// Stored data then names the type and its fields:
//   {"type": "Spinner", "enabled": true, "fields": {"speed": 90, "label": "wheel"}}
// Registering a name again replaces the earlier registration.

#include "engine/content/serialized_value.h"
#include "engine/core/scene_object.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace velde {

struct FieldInfo {
    std::string name;
    std::string_view kind;  // what the stored value is: "int", "float", "reference", ...
    // Reads the stored value into the component; false after a warning (the field keeps
    // its value).
    std::function<bool(Component&, const nlohmann::json&, FieldContext&)> apply;
};

struct ComponentTypeInfo {
    std::string typeName;
    std::type_index type = typeid(void);
    // Adds a new component of the type to the object.
    std::function<Component*(SceneObject&)> add;
    // Whether a component is exactly of this type (a subclass is not).
    std::function<bool(const Component&)> isExactly;
    std::vector<FieldInfo> fields;

    const FieldInfo* FindField(std::string_view name) const;
};

template <typename T>
class ComponentRegistration {
public:
    explicit ComponentRegistration(ComponentTypeInfo& info) : info_(info) {}

    // A field stored in a public member.
    template <typename V>
    ComponentRegistration& Field(std::string name, V T::*member) {
        return Add<V>(std::move(name), [member](T& c, V v) { c.*member = std::move(v); });
    }
    // A field applied through a setter taking the decoded value.
    template <typename V, typename Setter>
    ComponentRegistration& Field(std::string name, Setter setter) {
        return Add<V>(std::move(name), std::function<void(T&, V)>(std::move(setter)));
    }

private:
    template <typename V>
    ComponentRegistration& Add(std::string name, std::function<void(T&, V)> set) {
        FieldInfo field;
        field.name = std::move(name);
        field.kind = FieldCodec<V>::kKind;
        field.apply = [set = std::move(set)](Component& c, const nlohmann::json& j, FieldContext& ctx) {
            V value{};
            if (!FieldCodec<V>::Read(j, ctx, value)) return false;
            set(static_cast<T&>(c), std::move(value));
            return true;
        };
        for (auto& f : info_.fields) {
            if (f.name == field.name) {
                f = std::move(field);
                return *this;
            }
        }
        info_.fields.push_back(std::move(field));
        return *this;
    }

    ComponentTypeInfo& info_;
};

class ComponentRegistry {
public:
    template <typename T>
    static ComponentRegistration<T> Register(std::string typeName) {
        static_assert(std::is_base_of_v<Component, T> && !std::is_same_v<T, Transform>,
                      "registered types are components added with AddComponent");
        ComponentTypeInfo info;
        info.typeName = std::move(typeName);
        info.type = typeid(T);
        info.add = [](SceneObject& obj) -> Component* { return obj.AddComponent<T>(); };
        info.isExactly = [](const Component& c) { return typeid(c) == typeid(T); };
        return ComponentRegistration<T>(Add(std::move(info)));
    }

    // Null when the name is not registered.
    static const ComponentTypeInfo* Find(std::string_view typeName);
    static const ComponentTypeInfo* Find(std::type_index type);
    static std::vector<std::string> TypeNames();
    // Forgets a registration (tests).
    static void Unregister(std::string_view typeName);

private:
    static ComponentTypeInfo& Add(ComponentTypeInfo info);
};

}  // namespace velde
