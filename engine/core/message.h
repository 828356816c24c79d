#pragma once
// Messages: a call by name to the behaviours of one scene object. Clip events of animations
// reach their receivers this way.
//
// A behaviour type that takes messages lists its handlers once, by name:
//
//   const MessageHandlers* messageHandlers() const override {
//       static const MessageHandlers handlers({
//           {"OnStep", &Footsteps::OnStep},      // void OnStep(const std::string& foot)
//           {"OnLand", &Footsteps::OnLand},      // void OnLand()
//       }, Base::messageHandlers());             // the base type's handlers, looked at after these
//       return &handlers;
//   }
//
// A handler takes nothing, the string, the int or the float of the message, or the sender's
// record (a const reference to the record's type, e.g. an animation event). SendMessage calls
// the handler of that name on every behaviour of the object, enabled or not, in component
// order, and returns how many took it.

#include "engine/core/behaviour.h"
#include "engine/core/log.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace velde {

class SceneObject;

struct MessageArgs {
    std::string stringValue;
    int32_t intValue = 0;
    float floatValue = 0;
    // The sender's own record, for handlers that take it whole.
    const void* record = nullptr;
    std::type_index recordType = typeid(void);

    template <typename R>
    void SetRecord(const R& r) {
        record = &r;
        recordType = typeid(R);
    }
    template <typename R>
    const R* Record() const {
        return recordType == typeid(R) ? static_cast<const R*>(record) : nullptr;
    }
};

namespace detail {
void ReportMessageArgumentMismatch(std::string_view message, const Behaviour& receiver, const char* wanted);
}

struct MessageHandler {
    using Call = std::function<void(Behaviour&, const MessageArgs&)>;
    std::string name;
    Call call;

    template <typename T>
    MessageHandler(std::string n, void (T::*fn)()) : name(std::move(n)) {
        call = [fn](Behaviour& b, const MessageArgs&) { (static_cast<T&>(b).*fn)(); };
    }

    template <typename T, typename A>
    MessageHandler(std::string n, void (T::*fn)(A)) : name(std::move(n)) {
        using D = std::remove_cvref_t<A>;
        call = [fn, name = name](Behaviour& b, const MessageArgs& args) {
            T& self = static_cast<T&>(b);
            if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
                (self.*fn)(args.stringValue);
            } else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) {
                (self.*fn)(static_cast<D>(args.floatValue));
            } else if constexpr (std::is_integral_v<D> && !std::is_same_v<D, bool>) {
                (self.*fn)(static_cast<D>(args.intValue));
            } else {
                if (const D* record = args.template Record<D>()) {
                    (self.*fn)(*record);
                } else {
                    ReportMismatch(name, b, typeid(D).name());
                }
            }
        };
    }

private:
    static void ReportMismatch(std::string_view message, const Behaviour& b, const char* wanted) {
        detail::ReportMessageArgumentMismatch(message, b, wanted);
    }
};

class MessageHandlers {
public:
    MessageHandlers(std::vector<MessageHandler> handlers, const MessageHandlers* base = nullptr)
        : handlers_(std::move(handlers)), base_(base) {}

    // This type's handler of that name, else the base type's; null when neither has one.
    const MessageHandler* Find(std::string_view name) const;

private:
    std::vector<MessageHandler> handlers_;
    const MessageHandlers* base_;
};

// Calls the handler named `message` on each behaviour of obj; returns how many were called.
// A handler that throws is logged and the others still run; a receiver destroyed by an
// earlier handler is skipped.
int SendMessage(SceneObject* obj, std::string_view message, const MessageArgs& args = {});

}  // namespace velde
