/*
 * Passes frame ticks to Lua events through one protected call path. The constructor keeps
 * references to FireBeat and to the three beat globals, so those must exist by then, and replacing
 * a global later changes nothing here. Each tick pushes FireBeat, the beat and its numbers, and
 * CallAndLog runs them.
 */
#include "lua/looper.h"

#include "engine/core/log.h"
#include "lua/call.h"
#include "lua/stack_guard.h"

namespace velde::lua {

namespace {

TableRef TakeBeat(State& state, const char* name) {
    lua_State* L = state.L();
    lua_getglobal(L, name);
    TableRef beat = TableRef::FromStack(L, -1);
    lua_pop(L, 1);
    if (!beat) Log::Warning("{0} is not an event table; the looper will not fire it", name);
    return beat;
}

// Runs beat:Fire(...) inside the protected call, so even a broken beat table only logs.
int FireBeat(lua_State* L) {
    lua_getfield(L, 1, "Fire");
    if (!lua_isfunction(L, -1)) return 0;
    // Moves Fire below the beat and its numbers, so the beat becomes self. For Update the stack
    // then holds four values, and lua_call gets three arguments.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// Made once: pushing a C function allocates a new closure, and the beats fire every frame.
FunctionRef MakeFireBeat(State& state) {
    lua_State* L = state.L();
    lua_pushcfunction(L, FireBeat);
    FunctionRef fire = FunctionRef::FromStack(L, -1);
    lua_pop(L, 1);
    return fire;
}

}  // namespace

Looper::Looper(State& state)
    : state_(state),
      fire_(MakeFireBeat(state)),
      update_(TakeBeat(state, "UpdateBeat")),
      lateUpdate_(TakeBeat(state, "LateUpdateBeat")),
      fixedUpdate_(TakeBeat(state, "FixedUpdateBeat")) {}

void Looper::Update(float deltaTime, float unscaledDeltaTime) {
    const float args[] = {deltaTime, unscaledDeltaTime};
    Fire(update_, "UpdateBeat", 2, args);
}

void Looper::LateUpdate() {
    Fire(lateUpdate_, "LateUpdateBeat", 0, nullptr);
    // The state is checked after the beat, because handlers have just run. While detached, no step
    // is taken either.
    if (attached_ && gcStep_ > 0 && state_.token()->L) state_.StepGarbage(gcStep_);
}

void Looper::FixedUpdate(float fixedDeltaTime) {
    const float args[] = {fixedDeltaTime};
    Fire(fixedUpdate_, "FixedUpdateBeat", 1, args);
}

void Looper::Fire(const TableRef& beat, const char* name, int nargs, const float* args) {
    if (!attached_ || !beat) return;
    lua_State* L = state_.L();
    StackGuard guard(L);
    if (!fire_.Push(L)) return;
    beat.Push(L);
    for (int i = 0; i < nargs; ++i) lua_pushnumber(L, args[i]);
    // The extra argument is the beat itself.
    CallAndLog(L, nargs + 1, 0, name);
}

}  // namespace velde::lua
