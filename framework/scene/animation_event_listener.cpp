/*
 * Passes clip events on to native and script code. They come in by name through the tables that
 * messageHandlers returns. One receiver raises each as a script event, under the name held in the
 * matching string field; the other calls a stored native handler and then a stored Lua function.
 * Each AddListener overload replaces only the handler of its own kind, while RemoveListener, also
 * run on destruction, clears both.
 */
#include "framework/scene/animation_event_listener.h"

#include "engine/animation/animator.h"
#include "engine/core/message.h"
#include "engine/core/scene_object.h"
#include "framework/scene/animation_event_lua.h"
#include "framework/base/script_events.h"
#include "lua/call.h"
#include "lua/push.h"

void AnimationEventListener::OnAnimationEvent(const velde::AnimationEvent& e) {
    Framework::RaiseScriptEvent(this, _onAnimationEvent, e);
}
void AnimationEventListener::OnAnimationEventSendStringParameter(const std::string& value) {
    Framework::RaiseScriptEvent(this, _onAnimationEventSendStringParameter, value);
}
void AnimationEventListener::OnAnimationEventSendIntParameter(int32_t value) {
    Framework::RaiseScriptEvent(this, _onAnimationEventSendIntParameter, value);
}
void AnimationEventListener::OnAnimationEventSendFloatParameter(float value) {
    Framework::RaiseScriptEvent(this, _onAnimationEventSendFloatParameter, value);
}

const velde::MessageHandlers* AnimationEventListener::messageHandlers() const {
    using L = AnimationEventListener;
    // Built on the first call and shared by all instances, so the returned pointer stays valid.
    static const velde::MessageHandlers handlers({
        {"OnAnimationEvent", &L::OnAnimationEvent},
        {"OnAnimationEventSendStringParameter", &L::OnAnimationEventSendStringParameter},
        {"OnAnimationEventSendIntParameter", &L::OnAnimationEventSendIntParameter},
        {"OnAnimationEventSendFloatParameter", &L::OnAnimationEventSendFloatParameter},
    });
    return &handlers;
}

AnimationEffectEventListener* AnimationEffectEventListener::Get(velde::SceneObject* go) {
    if (!go || !go->alive()) return nullptr;
    velde::Animator* animator = go->GetComponent<velde::Animator>();
    if (!animator) animator = go->GetComponentInChildren<velde::Animator>(true);
    velde::SceneObject* host = animator ? animator->sceneObject() : go;
    return host->AddComponent<AnimationEffectEventListener>();
}

void AnimationEffectEventListener::AddListener(velde::lua::FunctionRef luaHandler, velde::lua::TableRef luaHandlerObj) {
    _luaHandler = std::move(luaHandler);
    _luaHandlerObj = std::move(luaHandlerObj);
}

void AnimationEffectEventListener::RemoveListener() {
    _handler = nullptr;
    _luaHandler = {};
    _luaHandlerObj = {};
}

void AnimationEffectEventListener::OnAnimationEffectEvent(const velde::AnimationEvent& e) {
    // The native handler may destroy this component; self is then empty, and the members are not
    // touched again.
    const velde::Ref<AnimationEffectEventListener> self(this);
    if (_handler) _handler(e);
    if (!self || !_luaHandler) return;
    lua_State* L = _luaHandler.state();
    if (!L) return;
    const int top = lua_gettop(L);
    // The local copy keeps the reference even if the script calls RemoveListener while it runs.
    const velde::lua::FunctionRef function = _luaHandler;
    function.Push(L);
    int nargs = 1;
    // The count must match what was pushed: 2 with a table, else 1.
    if (_luaHandlerObj.Push(L)) ++nargs;
    velde::lua::PushArg(L, e);
    velde::lua::CallAndLog(L, nargs, 0, "OnAnimationEffectEvent");
    // Puts the stack back to its height before the call.
    lua_settop(L, top);
}

const velde::MessageHandlers* AnimationEffectEventListener::messageHandlers() const {
    static const velde::MessageHandlers handlers(
        {{"OnAnimationEffectEvent", &AnimationEffectEventListener::OnAnimationEffectEvent}});
    return &handlers;
}
