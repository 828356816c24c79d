#pragma once
// The script bindings of the game-server connection.

namespace velde::lua {
class State;
}

namespace Framework {

// NetworkManager, NetworkSocket, SocketState, SessionState (network_lua.cpp).
void RegisterNetworkBindings(velde::lua::State& state);

}  // namespace Framework
