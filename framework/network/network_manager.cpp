#include "framework/network/network_manager.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/content/asset.h"
#include "engine/core/destroy.h"
#include "engine/core/scene_object.h"
#include "framework/core/app.h"
#include "framework/core/lua_agent.h"
#include "framework/network/network_protocol.h"
#include "framework/network/network_socket.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/resource_manager.h"

namespace Framework {

namespace {

lua_State* AppLuaState() {
    LuaAgent* agent = NetworkSocket::ScriptAgent();
    velde::lua::State* state = agent ? agent->luaState() : nullptr;
    return state ? state->L() : nullptr;
}

std::optional<std::string> LoadTextAsset(const std::string& assetPath) {
    App* app = App::Instance();
    ResourceManager* resources = app ? app->resourceManager() : nullptr;
    if (!resources) return std::nullopt;
    auto asset = resources->LoadAssetByPath<velde::TextAsset>(assetPath);
    if (!asset) return std::nullopt;
    return asset->ToText();
}

}  // namespace

void NetworkManager::Awake() {
    // The protocol layer works on the application's Lua state and reads schema assets
    // through the resource manager.
    NetworkProtocol::SetMainLuaState(AppLuaState);
    NetworkProtocolBase::SetTextAssetLoader(LoadTextAsset);
}

void NetworkManager::OnDestroy() {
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

HttpRequest* NetworkManager::OpenHttpRequest(const std::string& method, const std::string& URL,
                                             HttpRequest::FinishCallback callBack,
                                             HttpRequest::ErrorCallback errorCallBack) {
    velde::SceneObject* go = velde::SceneObject::Create("HttpRequest", sceneObject()->transform());
    auto* request = go->AddComponent<HttpRequest>();
    request->Open(method, URL, std::move(callBack), std::move(errorCallBack));
    request->Send();
    return request;
}

}  // namespace Framework
