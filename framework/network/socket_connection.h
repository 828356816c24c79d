#pragma once
// One game-server connection without the engine or Lua: the libevent transport (framing,
// connect, events, host-name lookup, reconnection) and the session handshake. The owner
// polls it once per frame; every callback runs inside that poll on the calling thread.
//
// Wire framing (packet_framing.h): each packet is an int32 little-endian body length, then
// the body. Bodies sent in the traffic state are enciphered with this connection's own RC4
// keystream.
//
// Receiving: a poll runs one non-blocking pass of the event loop (connect and close events,
// writes), then reads the socket itself until it is drained or the poll's budget is spent
// (pollBudgetBytes read, or pollBudget of steady-clock time), checked before each read of at
// most kReadChunk bytes; every whole packet is handed over after each read, cut in place
// from the input buffer. So a poll exceeds its budget by one read at most.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/web/host_lookup.h"
#include "framework/network/network_pack.h"
#include "framework/network/packet_framing.h"
#include "framework/network/rc4.h"
#include "framework/network/rsa_crypto_service.h"
#include "framework/network/socket_state.h"

struct event_base;
struct bufferevent;

namespace Framework {

struct SocketConfig {
    std::string rsaPublicKey;   // the server's public key (base64 SubjectPublicKeyInfo DER)
    std::string rsaPrivateKey;  // the client's private key (base64 PKCS#1 DER)
    // A received length above this is refused; a call up to this size can be sent.
    int32_t maxPacketSize = 16 * 1024 * 1024;
    // What one poll reads at most: bytes, and steady-clock time (see above).
    size_t pollBudgetBytes = 4 * 1024 * 1024;
    std::chrono::microseconds pollBudget{2000};
    // The clock of the time budget; empty means the steady clock (tests step their own).
    std::function<std::chrono::nanoseconds()> budgetClock;
};

// What the connection reports to its owner.
class SocketListener {
public:
    virtual ~SocketListener() = default;
    // name is "OnConnected", "OnError", "OnTimeout" or "OnEOF"; code the libevent flags.
    virtual void OnSocketEvent(const char* name, int code, const std::string& msg) = 0;
    // The handshake is complete: remote calls may be sent.
    virtual void OnSocketReady() = 0;
    // A packet received in the traffic state; false when it could not be handled.
    virtual bool OnTrafficPacket(NetworkPack& pack) = 0;
};

class SocketConnection {
public:
    static constexpr int32_t defaultNetPackSize = 32768;
    static constexpr int32_t serverSignBuffSize = 128;
    static constexpr int32_t clientVerifyBuffSize = 8;
    static constexpr int32_t rc4KeyBuffSize = 128;
    static constexpr float kMaxWaitTime = 5;
    // The most one read of a poll takes from the socket.
    static constexpr size_t kReadChunk = 64 * 1024;

    // Throws CryptoError for malformed key texts. gameTime reads the engine's game time.
    SocketConnection(int32_t id, std::string name, const SocketConfig& config, SocketListener* listener,
                     std::function<double()> gameTime);
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    int32_t Connect(const std::string& ip, int32_t port);
    int32_t ConnectHost(const std::string& hostName, int32_t port);
    void ConnectHostWithParseHost(const std::string& hostName, int32_t port);
    void Close();
    int32_t Reconnect(const std::string& ip, int32_t port);
    int32_t FastReconnect();
    int32_t ReconnectHost(const std::string& host, int32_t port);
    void StopHostWait();

    // The per-frame step: one non-blocking pass of the event loop (each active event handled
    // once), the socket read within the poll's budget, then the host-name wait.
    void Poll();
    // Counts polls; while `polling()`, what a packet handler looked up for this poll holds.
    uint64_t pollSerial() const { return _pollSerial; }
    bool polling() const { return _polling; }
    // Bytes and reads the last poll took from the socket itself (besides the event loop's).
    size_t lastPollBytes() const { return _pollBytes; }
    int lastPollReads() const { return _pollReads; }
    // How far into the last poll (on the budget clock) its last read began: always within
    // the budget, so the poll ran past its budget by that read at most.
    std::chrono::nanoseconds lastReadBegan() const { return _lastReadBegan; }

    bool SendBytes(const uint8_t* bytes, size_t count);
    bool SendPackage(NetworkPack& package);
    // The reusable buffer (reset) for sizes up to defaultNetPackSize, else one of its own.
    // The reusable sending buffer grows while a call is packed into it, up to maxPacketSize,
    // and drops back to its usual size when it is taken again.
    NetworkPack& NewSendingNetPack(int32_t size);
    NetworkPack& NewReceivingNetPack(int32_t size);

    SocketState GetSocketState() const { return _socketState; }
    SessionState GetSessionState() const { return _sessionState; }
    int32_t id() const { return _id; }
    const std::string& name() const { return _name; }
    void set_name(std::string name) { _name = std::move(name); }
    const std::string& hostName() const { return _hostName; }
    const std::string& ip() const { return _ip; }
    int32_t port() const { return _port; }
    bool hostWaitRunning() const { return _hostCor.has_value(); }

private:
    struct HostWait {
        std::shared_ptr<velde::HostLookup> lookup;
        int32_t port;
        double startTime;
        bool timedOut = false;
    };

    static void ReadCallback(bufferevent* bev, void* ctx);
    static void WriteCallback(bufferevent* bev, void* ctx);
    static void EventCallback(bufferevent* bev, short events, void* ctx);

    bool SetupBuffEvent();
    void FreeBuffEvent();
    void OnEvent(short events);
    void ReadNetworkPack();
    void DrainSocket();
    // True when the poll's budget is spent; else notes when the next read begins.
    bool BudgetSpent();
    std::chrono::nanoseconds Now() const;
    void FailStream(const std::string& info);
    void PollHostWait();

    void OnReceiveNetPack(NetworkPack& netPack);
    void OnSessionSign(NetworkPack& netPack);
    void OnSessionVerify(NetworkPack& netPack);
    void OnSessionReceiveKey(NetworkPack& netPack);
    void OnSessionTraffic(NetworkPack& netPack);

    int32_t _id;
    std::string _name;
    std::string _hostName;
    std::string _ip;
    int32_t _port = 0;
    float _maxWaitTime = kMaxWaitTime;
    std::optional<HostWait> _hostCor;
    std::shared_ptr<event_base> _evBase;
    bufferevent* _bufferEvent = nullptr;
    uint64_t _bufferEventGeneration = 0;
    SocketState _socketState = SocketState::None;
    SessionState _sessionState = SessionState::Sign;
    std::unique_ptr<RSACryptoService> _rsaService;
    RC4 _rc4;
    NetworkPack _defaultSendingNetPack{defaultNetPackSize};
    NetworkPack _defaultReceivingNetPack{defaultNetPackSize};
    std::unique_ptr<NetworkPack> _largeSendingNetPack;
    std::unique_ptr<NetworkPack> _largeReceivingNetPack;
    PacketCutter _cutter;
    bool _streamBroken = false;
    uint64_t _pollSerial = 0;
    bool _polling = false;
    std::chrono::nanoseconds _pollStart{0};
    size_t _pollBytes = 0;
    int _pollReads = 0;
    std::chrono::nanoseconds _lastReadBegan{0};
    size_t _pollBudgetBytes;
    std::chrono::nanoseconds _pollBudget;
    std::function<std::chrono::nanoseconds()> _budgetClock;
    uint8_t _verifyData[clientVerifyBuffSize] = {};
    int32_t _maxPacketSize;
    SocketListener* _listener;
    std::function<double()> _gameTime;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace Framework
