/*
 * Defines the one Services instance and pairs each raw pointer with a handle that the getters
 * check before returning it.
 */
#include "framework/base/services.h"

#include "engine/core/behaviour.h"
#include "lua/state.h"

namespace Framework {

Services Services::current_;

void Services::SetApp(velde::Behaviour* object, AppRoot* root) {
    _appObject = velde::Ref<velde::Behaviour>(object);
    _app = object ? root : nullptr;
}

void Services::SetScriptState(velde::lua::State* state) {
    _scriptState = state;
    _script = state ? state->token() : nullptr;
}

}  // namespace Framework
