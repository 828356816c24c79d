#pragma once
// The script bindings of sound.

namespace velde::lua {
class State;
}

namespace Framework {

// AudioManager, reached as App.Instance.audioManager (audio_lua.cpp).
void RegisterAudioBindings(velde::lua::State& state);

}  // namespace Framework
