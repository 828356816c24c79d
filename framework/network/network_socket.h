#pragma once
// One named game-server connection for the scripts: a behaviour on a scene object of its
// own, made and found by name through the NetworkManager. It owns the transport and
// handshake (SocketConnection), polled once per frame from Update, and the socket's
// NetworkProtocol; every event reaches the scripts as a method they define on the
// NetworkSocket class table ("OnCreated", "OnConnected", "OnError", "OnTimeout", "OnEOF",
// "OnReady"), with the socket first.
//
// Keys, the packet limit and the receive budget of a poll come from the settings
// ("network.rsaPublicKey", "network.rsaPrivateKey", "network.maxPacketSize",
// "network.pollBudgetBytes", "network.pollBudgetMs"), read once per socket; keys are never
// logged. The time budget runs on the steady clock: it bounds the work inside one frame,
// which the engine's clock (stepped between frames) cannot see.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "framework/network/network_pack.h"
#include "framework/network/network_protocol.h"
#include "framework/network/socket_connection.h"
#include "framework/network/socket_state.h"
#include "lua/refs.h"

namespace Framework {


class NetworkSocket : public velde::Behaviour, private SocketListener {
public:
    static constexpr int32_t defaultNetPackSize = SocketConnection::defaultNetPackSize;
    static constexpr int32_t serverSignBuffSize = SocketConnection::serverSignBuffSize;
    static constexpr int32_t clientVerifyBuffSize = SocketConnection::clientVerifyBuffSize;
    static constexpr int32_t rc4KeyBuffSize = SocketConnection::rc4KeyBuffSize;
    static constexpr int32_t kDefaultMaxPacketSize = 16 * 1024 * 1024;
    static constexpr int64_t kDefaultPollBudgetBytes = 4 * 1024 * 1024;
    static constexpr double kDefaultPollBudgetMs = 2;

    NetworkSocket() = default;
    NetworkSocket(const NetworkSocket&) = delete;
    ~NetworkSocket() override;

    // The live socket created with this id, or null.
    static NetworkSocket* GetSocket(int32_t id);
    // The connection settings as the settings file gives them.
    static SocketConfig ConfigFromSettings();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // Set when the creation steps failed (malformed key texts); the socket is unusable.
    const std::optional<std::string>& creationError() const { return _creationError; }

    int32_t Id = 0;
    NetworkProtocol* networkProtocol() const { return _protocol.get(); }
    SocketState GetSocketState() const;
    SessionState GetSessionState() const;

    void SetProtocolNameSpace(const std::string& nameSpace);
    std::optional<std::string> LoadProtocolFromPath(const std::string& assetPath);
    std::string LoadProtocolFromString(const std::string& data);

    int32_t Connect(const std::string& ip, int32_t port);
    int32_t ConnectHost(const std::string& hostName, int32_t port);
    void ConnectHostWithParseHost(const std::string& hostName, int32_t port);
    void Close();
    int32_t FastReconnect();
    int32_t Reconnect(const std::string& ip, int32_t port);
    int32_t ReconnectHost(const std::string& host, int32_t port);

    bool SendBytes(const std::vector<uint8_t>& bytes);
    bool SendPackage(NetworkPack& package);
    NetworkPack* NewSendingNetPack(int32_t size);
    NetworkPack* NewReceivingNetPack(int32_t size);
    void OnSocketReady() override;

    SocketConnection* connection() const { return _connection.get(); }

private:
    void OnSocketEvent(const char* name, int code, const std::string& msg) override;
    bool OnTrafficPacket(NetworkPack& pack) override;
    // Calls the script method of that name on this socket; a script error is logged.
    template <typename... Args>
    void CallScript(const char* name, const Args&... args);
    // The socket holds its own proxy from creation (or the first event) until it is
    // destroyed, so what scripts store on it stays while no script keeps the socket.
    void HoldProxy(velde::lua::State& state);

    class ProxyRef : public velde::lua::Reference {
    public:
        ProxyRef() = default;
        static ProxyRef FromStack(lua_State* L, int idx) { return ProxyRef(L, idx); }

    private:
        using Reference::Reference;
    };

    inline static int32_t _autoId = 0;
    static std::map<int32_t, velde::Ref<NetworkSocket>>& SocketMap();

    int32_t _creationId = -1;
    std::optional<std::string> _creationError;
    std::unique_ptr<SocketConnection> _connection;
    std::unique_ptr<NetworkProtocol> _protocol;
    ProxyRef _proxy;
};

}  // namespace Framework
