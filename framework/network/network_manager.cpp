/*
 * Makes, finds and removes sockets by name, each a component on a child scene object that carries
 * the same name. The map of references is the one record of them: a socket enters it after it was
 * made without error, and leaves it before it is closed. Awake also gives the protocol layer its
 * way to the Lua state.
 */
#include "framework/network/network_manager.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/content/asset.h"
#include "engine/core/destroy.h"
#include "engine/core/scene_object.h"
#include "framework/base/services.h"
#include "framework/network/network_protocol.h"
#include "framework/network/network_socket.h"
#include "lua/state.h"

namespace Framework {

namespace {

// Passed on as a function, so the state is asked for at each use; null means there is no script
// state.
lua_State* AppLuaState() {
    velde::lua::State* state = Services::Current().scriptState();
    return state ? state->L() : nullptr;
}

}  // namespace

void NetworkManager::Awake() {
    // The protocol layer works on the application's Lua state; the application root gives
    // it the schema loader (NetworkProtocolBase::SetTextAssetLoader).
    NetworkProtocol::SetMainLuaState(AppLuaState);
}

void NetworkManager::OnDestroy() {
    // Emptied first, so that code run by Close finds no sockets here and cannot disturb the loop.
    auto sockets = std::move(_socketList);
    _socketList.clear();
    for (auto& [name, socket] : sockets)
        if (NetworkSocket* s = socket.get()) s->Close();
}

NetworkSocket* NetworkManager::CreateSocket(const std::string& socketName) {
    if (_socketList.count(socketName)) throw std::runtime_error(fmt::format("Socket [{0}] already exists", socketName));
    velde::SceneObject* go = velde::SceneObject::Create(socketName, sceneObject()->transform());
    auto* socket = go->AddComponent<NetworkSocket>();
    if (!socket || socket->creationError()) {
        // The text is copied before the object that holds it is destroyed.
        std::string why = socket && socket->creationError() ? *socket->creationError() : "no socket";
        velde::DestroyImmediate(go);
        throw std::runtime_error(why);
    }
    _socketList[socketName] = velde::Ref<NetworkSocket>(socket);
    return socket;
}

void NetworkManager::RemoveSocket(const std::string& socketName) {
    auto it = _socketList.find(socketName);
    if (it == _socketList.end()) return;
    // Copied because erasing invalidates the iterator.
    velde::Ref<NetworkSocket> socket = it->second;
    _socketList.erase(it);
    if (NetworkSocket* s = socket.get()) {
        s->Close();
        velde::Destroy(s->sceneObject());
    }
}

NetworkSocket* NetworkManager::GetSocket(const std::string& socketName) const {
    auto it = _socketList.find(socketName);
    return it == _socketList.end() ? nullptr : it->second.get();
}

}  // namespace Framework
