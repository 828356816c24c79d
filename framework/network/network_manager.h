#pragma once
// The game-server connections of the application: a manager on the "App" object that makes
// named sockets (each a NetworkSocket on a child scene object of its own), finds and
// removes them, and opens one-shot HTTP requests for the scripts.

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

#include <functional>

namespace Framework {

class NetworkSocket;
class HttpRequest;

class NetworkManager : public velde::Behaviour {
public:
    NetworkManager() = default;
    NetworkManager(const NetworkManager&) = delete;

    void Awake() override;
    void OnDestroy() override;

    // Throws std::runtime_error for a name already in use, or when the socket cannot be made.
    NetworkSocket* CreateSocket(const std::string& socketName);
    void RemoveSocket(const std::string& socketName);
    NetworkSocket* GetSocket(const std::string& socketName) const;
    int32_t GetSocketsCount() const { return static_cast<int32_t>(_socketList.size()); }

    // A GET of URL on a scene object "HttpRequest" under this one, started at once. The HTTP
    // subsystem defines it (framework/http/http_request.cpp): the game-server connection
    // itself needs nothing of HTTP, and the reference server links it without.
    HttpRequest* OpenHttpRequest(const std::string& method, const std::string& URL,
                                 std::function<void(const std::string& text)> callBack,
                                 std::function<void()> errorCallBack);

private:
    std::map<std::string, velde::Ref<NetworkSocket>> _socketList;
};

}  // namespace Framework
