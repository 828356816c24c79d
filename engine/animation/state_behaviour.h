#pragma once
// State behaviours: objects put on the states of an animator controller that hear when their
// state is entered, updated (each animator update while it plays, also during a cross-fade)
// and left. Each animator has its own instances, made from the controller's data when the
// animator binds the controller.
//
// A type registers once with its settable fields, as components do:
//   StateBehaviourRegistry::Register<Blink>("Blink").Field("interval", &Blink::interval);
// and the controller names it on a state:
//   "behaviours": [{"type": "Blink", "fields": {"interval": 0.5}}]

#include "engine/content/serialized_value.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layerIndex*/) {}
};

struct StateBehaviourField {
    std::string name;
    std::function<bool(StateMachineBehaviour&, const nlohmann::json&, FieldContext&)> apply;
};

struct StateBehaviourType {
    std::string typeName;
    std::function<std::unique_ptr<StateMachineBehaviour>()> create;
    std::vector<StateBehaviourField> fields;
};

template <typename T>
class StateBehaviourRegistration {
public:
    explicit StateBehaviourRegistration(StateBehaviourType& type) : type_(type) {}

    template <typename V>
    StateBehaviourRegistration& Field(std::string name, V T::*member) {
        StateBehaviourField f;
        f.name = std::move(name);
        f.apply = [member](StateMachineBehaviour& b, const nlohmann::json& j, FieldContext& ctx) {
            V value{};
            if (!FieldCodec<V>::Read(j, ctx, value)) return false;
            static_cast<T&>(b).*member = std::move(value);
            return true;
        };
        std::erase_if(type_.fields, [&](const StateBehaviourField& old) { return old.name == f.name; });
        type_.fields.push_back(std::move(f));
        return *this;
    }

private:
    StateBehaviourType& type_;
};

class StateBehaviourRegistry {
public:
    // Registering a name again replaces the earlier registration.
    template <typename T>
    static StateBehaviourRegistration<T> Register(std::string typeName) {
        static_assert(std::is_base_of_v<StateMachineBehaviour, T>);
        StateBehaviourType type;
        type.typeName = std::move(typeName);
        type.create = [] { return std::make_unique<T>(); };
        return StateBehaviourRegistration<T>(Add(std::move(type)));
    }
    static const StateBehaviourType* Find(std::string_view typeName);

    // A new instance with the stored fields applied; unknown fields and bad values are
    // warnings through ctx and keep their defaults. Null when the type is not registered.
    static std::unique_ptr<StateMachineBehaviour> Create(std::string_view typeName, const nlohmann::json& fields,
                                                         FieldContext& ctx);

private:
    static StateBehaviourType& Add(StateBehaviourType type);
};

}  // namespace velde
