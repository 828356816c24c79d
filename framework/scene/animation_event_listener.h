#pragma once
// Receivers of clip events on the animator's object.
//
// AnimationEventListener forwards the four events it handles to the scripts as script
// events of the same names, the listener first. AnimationEffectEventListener hands the
// event "OnAnimationEffectEvent" to a native callback and to a script function.

#include "engine/animation/animation_clip.h"
#include "engine/core/behaviour.h"
#include "lua/refs.h"

#include <functional>
#include <string>

namespace velde {
class SceneObject;
}

class AnimationEventListener : public velde::Behaviour {
public:
    std::string _onAnimationEvent = "OnAnimationEvent";
    std::string _onAnimationEventSendStringParameter = "OnAnimationEventSendStringParameter";
    std::string _onAnimationEventSendIntParameter = "OnAnimationEventSendIntParameter";
    std::string _onAnimationEventSendFloatParameter = "OnAnimationEventSendFloatParameter";

    void OnAnimationEvent(const velde::AnimationEvent& e);
    void OnAnimationEventSendStringParameter(const std::string& value);
    void OnAnimationEventSendIntParameter(int32_t value);
    void OnAnimationEventSendFloatParameter(float value);

    const velde::MessageHandlers* messageHandlers() const override;
};

class AnimationEffectEventListener : public velde::Behaviour {
public:
    using Handler = std::function<void(const velde::AnimationEvent&)>;

    AnimationEffectEventListener() = default;
    // A copy listens to nobody.
    AnimationEffectEventListener(const AnimationEffectEventListener& other) : velde::Behaviour(other) {}

    // A new listener on the object of go's animator (go's own, else the first among its
    // children), or on go when it has none. Null for a null go.
    static AnimationEffectEventListener* Get(velde::SceneObject* go);

    void AddListener(Handler handler) { _handler = std::move(handler); }
    void AddListener(velde::lua::FunctionRef luaHandler, velde::lua::TableRef luaHandlerObj);
    void RemoveListener();

    // _handler(e), then _luaHandler(_luaHandlerObj, e), or _luaHandler(e) without a table.
    void OnAnimationEffectEvent(const velde::AnimationEvent& e);

    void OnDestroy() override { RemoveListener(); }
    const velde::MessageHandlers* messageHandlers() const override;

private:
    Handler _handler;
    velde::lua::FunctionRef _luaHandler;
    velde::lua::TableRef _luaHandlerObj;
};
