/*
 * Ties a connection and its protocol to the life of a scene behaviour. Awake builds both and
 * registers the socket by id, Update polls the connection, and OnDestroy takes everything down
 * again. Events come back through the listener methods: socket events become script calls, while
 * traffic packets go to the protocol. Most other methods just forward, and give a neutral result
 * such as -1, null or false while there is no connection, which is the case before Awake, after a
 * failed creation and after OnDestroy.
 */
#include "framework/network/network_socket.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "framework/base/script_events.h"
#include "framework/network/network_manager.h"
#include "lua/call.h"
#include "lua/push.h"
#include "lua/stack_guard.h"

namespace Framework {

using velde::Log;

std::map<int32_t, velde::Ref<NetworkSocket>>& NetworkSocket::SocketMap() {
    static std::map<int32_t, velde::Ref<NetworkSocket>> map;
    return map;
}

NetworkSocket* NetworkSocket::GetSocket(int32_t id) {
    auto it = SocketMap().find(id);
    return it == SocketMap().end() ? nullptr : it->second.get();
}

// A value out of range is replaced by its default with a warning, so a bad setting does not stop
// the socket from being created.
SocketConfig NetworkSocket::ConfigFromSettings() {
    const velde::Settings& settings = velde::Settings::Current();
    SocketConfig config;
    config.rsaPublicKey = settings.Get<std::string>("network.rsaPublicKey", "");
    config.rsaPrivateKey = settings.Get<std::string>("network.rsaPrivateKey", "");
    config.maxPacketSize = settings.Get<int32_t>("network.maxPacketSize", kDefaultMaxPacketSize);
    if (config.maxPacketSize <= 0) {
        Log::Warning("network.maxPacketSize must be positive; using {0}", kDefaultMaxPacketSize);
        config.maxPacketSize = kDefaultMaxPacketSize;
    }
    // Read as a signed number so that a negative setting is caught here; cast straight to size_t,
    // -1 would become an enormous budget.
    const int64_t budgetBytes = settings.Get<int64_t>("network.pollBudgetBytes", kDefaultPollBudgetBytes);
    if (budgetBytes <= 0) {
        Log::Warning("network.pollBudgetBytes must be positive; using {0}", kDefaultPollBudgetBytes);
        config.pollBudgetBytes = kDefaultPollBudgetBytes;
    } else {
        config.pollBudgetBytes = static_cast<size_t>(budgetBytes);
    }
    double budgetMs = settings.Get<double>("network.pollBudgetMs", kDefaultPollBudgetMs);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(budgetMs > 0) || budgetMs > 1000) {
        Log::Warning("network.pollBudgetMs must be above 0 and at most 1000; using {0}", kDefaultPollBudgetMs);
        budgetMs = kDefaultPollBudgetMs;
    }
    // Converted to whole microseconds, so 2.5 ms becomes 2500; a plain cast to milliseconds would
    // lose the fraction.
    config.pollBudget = std::chrono::microseconds(static_cast<int64_t>(budgetMs * 1000));
    return config;
}

NetworkSocket::~NetworkSocket() = default;

template <typename... Args>
void NetworkSocket::CallScript(const char* name, const Args&... args) {
    // Runs inside the event loop's callbacks: nothing may unwind through libevent.
    try {
        velde::lua::State* state = Services::Current().scriptState();
        // Without a script state the event is dropped silently.
        if (!state) return;
        // The proxy is taken before the event is raised, so anything the handler stores on the
        // socket outlives the call.
        HoldProxy(*state);
        RaiseScriptEvent(this, name, args...);
    } catch (const std::exception& e) {
        Log::Error("Script error on {0}, {1}", name, e.what());
    }
}

void NetworkSocket::Awake() {
    Id = _autoId++;
    // Id is a public field that can be overwritten; this private copy remains the map key, so
    // OnDestroy still finds the entry.
    _creationId = Id;
    const std::string name = sceneObject() ? sceneObject()->name() : std::string();
    try {
        // The cast has to be made here because SocketListener is a private base, which make_unique
        // could not convert to. If construction throws, the socket gets no map entry, no protocol
        // and no "OnCreated"; just the error text is kept.
        _connection = std::make_unique<SocketConnection>(_creationId, name, ConfigFromSettings(), static_cast<SocketListener*>(this),
                                                         [] { return velde::Time::time(); });
    } catch (const std::exception& e) {
        _creationError = e.what();
        return;
    }
    SocketMap()[_creationId] = velde::Ref<NetworkSocket>(this);
    _protocol = std::make_unique<NetworkProtocol>(*_connection, [] {
        NetworkManager* manager = Services::Current().networkManager.get();
        // With no manager the count falls back to 1, this socket itself.
        return manager ? static_cast<size_t>(manager->GetSocketsCount()) : size_t{1};
    });
    // Comes last so that the handler can already find the socket by id, load a schema or connect.
    CallScript("OnCreated");
}

void NetworkSocket::HoldProxy(velde::lua::State& state) {
    lua_State* L = state.L();
    // A proxy belongs to one Lua state; when the script state has been replaced, a new one is
    // taken from the new state.
    if (_proxy.valid() && _proxy.state() == L) return;
    velde::lua::StackRestore restore(L);
    velde::lua::PushObject(L, this);
    _proxy = ProxyRef::FromStack(L, -1);
}

void NetworkSocket::Update() {
    if (_connection) _connection->Poll();
}

void NetworkSocket::OnDestroy() {
    if (_connection) {
        // Closing comes before the proxy is released, since an event raised meanwhile would make
        // CallScript take the proxy again.
        _connection->Close();
        _connection->StopHostWait();
    }
    auto it = SocketMap().find(_creationId);
    // The entry goes only if it refers to this socket or to nothing, so another socket's
    // registration is never removed. After a failed creation there is no entry to find.
    if (it != SocketMap().end() && (it->second.get() == this || !it->second)) SocketMap().erase(it);
    _proxy.Release();
    // The protocol goes first: it refers to the connection.
    _protocol.reset();
    _connection.reset();
    Log::Info("Socket [{0}] OnDestroy", sceneObject() ? sceneObject()->name() : std::string());
}

SocketState NetworkSocket::GetSocketState() const {
    return _connection ? _connection->GetSocketState() : SocketState::None;
}

SessionState NetworkSocket::GetSessionState() const {
    return _connection ? _connection->GetSessionState() : SessionState::Sign;
}

void NetworkSocket::SetProtocolNameSpace(const std::string& nameSpace) {
    if (_protocol) _protocol->SetNameSpace(nameSpace);
}

// Null means either that there is no protocol or that the asset could not be loaded.
std::optional<std::string> NetworkSocket::LoadProtocolFromPath(const std::string& assetPath) {
    return _protocol ? _protocol->LoadFromPath(assetPath) : std::nullopt;
}

// An empty result means there is no protocol, as a successful load returns 32 hex digits. A
// SchemaError passes through to the caller.
std::string NetworkSocket::LoadProtocolFromString(const std::string& data) {
    return _protocol ? _protocol->LoadFromString(data) : std::string();
}

int32_t NetworkSocket::Connect(const std::string& ip, int32_t port) {
    return _connection ? _connection->Connect(ip, port) : -1;
}

int32_t NetworkSocket::ConnectHost(const std::string& hostName, int32_t port) {
    return _connection ? _connection->ConnectHost(hostName, port) : -1;
}

// Returns nothing, so a call without a connection is ignored and the caller is not told.
void NetworkSocket::ConnectHostWithParseHost(const std::string& hostName, int32_t port) {
    if (_connection) _connection->ConnectHostWithParseHost(hostName, port);
}

void NetworkSocket::Close() {
    if (_connection) _connection->Close();
}

int32_t NetworkSocket::FastReconnect() { return _connection ? _connection->FastReconnect() : -1; }

int32_t NetworkSocket::Reconnect(const std::string& ip, int32_t port) {
    return _connection ? _connection->Reconnect(ip, port) : -1;
}

int32_t NetworkSocket::ReconnectHost(const std::string& host, int32_t port) {
    return _connection ? _connection->ReconnectHost(host, port) : -1;
}

bool NetworkSocket::SendBytes(const std::vector<uint8_t>& bytes) {
    return _connection && _connection->SendBytes(bytes.data(), bytes.size());
}

bool NetworkSocket::SendPackage(NetworkPack& package) { return _connection && _connection->SendPackage(package); }

NetworkPack* NetworkSocket::NewSendingNetPack(int32_t size) {
    // The address of a pack the connection hands out by reference; the caller must not delete it.
    return _connection ? &_connection->NewSendingNetPack(size) : nullptr;
}

NetworkPack* NetworkSocket::NewReceivingNetPack(int32_t size) {
    return _connection ? &_connection->NewReceivingNetPack(size) : nullptr;
}

void NetworkSocket::OnSocketReady() { CallScript("OnReady"); }

// The event name is used unchanged as the script method's name, with the code and message as its
// arguments.
void NetworkSocket::OnSocketEvent(const char* name, int code, const std::string& msg) { CallScript(name, code, msg); }

// False covers both a missing protocol and a packet the protocol did not handle.
bool NetworkSocket::OnTrafficPacket(NetworkPack& pack) { return _protocol && _protocol->UnpackNetworkPack(pack); }

}  // namespace Framework
