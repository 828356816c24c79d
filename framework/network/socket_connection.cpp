/*
 * Drives one length-prefixed TCP connection on a libevent base that moves only when Poll runs.
 * Poll dispatches libevent's events, reads more from the socket within a byte and time budget, and
 * then looks at a pending host lookup. Arriving bytes are cut into packets by ReadNetworkPack and
 * routed by session state: three handshake steps, then traffic for the listener. Sending goes
 * through SendPackage, which enciphers bodies once the handshake has delivered the key. Handlers
 * may close, replace or destroy the connection, so the loops recheck a shared alive flag and a
 * stream generation before touching members again. Close resets both states, and Connect needs
 * that before it accepts another attempt.
 */
#include "framework/network/socket_connection.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/util.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/core/log.h"
#include "framework/network/ignore_sigpipe.h"

namespace Framework {

using velde::Log;

namespace {

constexpr const char* kPlatformName = "Linux";

}  // namespace

SocketConnection::SocketConnection(int32_t id, std::string name, const SocketConfig& config,
                                   SocketListener* listener, std::function<double()> gameTime)
    : _id(id),
      _name(std::move(name)),
      _pollBudgetBytes(config.pollBudgetBytes),
      _pollBudget(config.pollBudget),
      _budgetClock(config.budgetClock),
      _maxPacketSize(config.maxPacketSize),
      _listener(listener),
      _gameTime(std::move(gameTime)) {
    IgnoreSigpipe();
    _defaultSendingNetPack.SetGrowthLimit(_maxPacketSize);
    // Malformed key text throws CryptoError from here, so such a connection is never constructed.
    _rsaService = std::make_unique<RSACryptoService>(config.rsaPrivateKey, config.rsaPublicKey);
    // Shared rather than unique, so that a running Poll can keep the base alive while the
    // connection is destroyed from a callback.
    _evBase.reset(event_base_new(), event_base_free);
    if (!_evBase) throw std::runtime_error("event_base_new failed!");
}

// The flag falls first: calls further up the stack hold their own reference to it and learn from
// it that the members are gone.
SocketConnection::~SocketConnection() {
    *_alive = false;
    // The owner has closed already where closing is reported; this only lets go.
    FreeBuffEvent();
    StopHostWait();
    // A poll in progress holds its own reference; the base goes when that poll returns.
    _evBase.reset();
}

// Starts an attempt and returns at once; 0 means only that it is under way, and the outcome
// arrives later through OnEvent. Any state but None is refused with -1. A failed parse or setup
// leaves the state at None, so Connect can be called again, while a failed connect call sets Error
// and needs a Close first.
int32_t SocketConnection::Connect(const std::string& ip, int32_t port) {
    switch (_socketState) {
        case SocketState::None: break;
        case SocketState::Connecting: Log::Warning("socket 正在连接中，请耐心等待。"); return -1;
        case SocketState::Connected:
            Log::Warning("socket 已处于连接状态，如需重连，请使用ReConnect函数。");
            return -1;
        default: Log::Error("socket 当前状态异常，请使用ReConnect函数重连。"); return -1;
    }
    Log::Info("网络连接当前状态：正在连接... (ip:{0}, 端口:{1}, 平台:{2})", ip, port, kPlatformName);
    const std::string addr = fmt::format("{0}:{1}", ip, port);
    // A 16-byte address: IPv4 only, so an IPv6 text fails the parse.
    sockaddr address{};
    int length = sizeof address;
    int result = evutil_parse_sockaddr_port(addr.c_str(), &address, &length);
    if (result < 0) {
        Log::Error("evutil_parse_sockaddr_port failed! addr:{0}", addr);
        return result;
    }
    if (!SetupBuffEvent()) {
        Log::Error("create bufferevent failed! addr:{0}", addr);
        return -1;
    }
    _socketState = SocketState::Connecting;
    result = bufferevent_socket_connect(_bufferEvent, &address, length);
    if (result < 0) {
        FreeBuffEvent();
        _socketState = SocketState::Error;
        Log::Error("bufferevent_socket_connect failed! addr:{0}", addr);
        return result;
    }
    // Remembered only once the attempt has started; FastReconnect and ReconnectHost take their
    // target from here.
    _ip = ip;
    _port = port;
    return 0;
}

bool SocketConnection::SetupBuffEvent() {
    if (_bufferEvent) return true;
    // Descriptor -1 leaves it to the connect call to create the socket, and the close-on-free
    // option makes the bufferevent its owner.
    _bufferEvent = bufferevent_socket_new(_evBase.get(), -1, BEV_OPT_CLOSE_ON_FREE);
    if (!_bufferEvent) return false;
    // A new bufferevent may be allocated at the address of the old one, so comparing pointers
    // cannot tell them apart; this number can.
    ++_bufferEventGeneration;
    bufferevent_setcb(_bufferEvent, ReadCallback, WriteCallback, EventCallback, this);
    if (bufferevent_enable(_bufferEvent, EV_READ | EV_WRITE) < 0) {
        FreeBuffEvent();
        Log::Error("bufferevent_enable failed!");
        return false;
    }
    return true;
}

void SocketConnection::FreeBuffEvent() {
    if (!_bufferEvent) return;
    // libevent closes the descriptor in a later pass of the loop; the peer learns of the
    // close now.
    evutil_socket_t fd = bufferevent_getfd(_bufferEvent);
    // Before the connect call there is no descriptor and the value is negative. The shutdown has
    // to precede the free, after which the bufferevent can no longer be asked.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    bufferevent_free(_bufferEvent);
    _bufferEvent = nullptr;
}

// The lookup runs on its own and PollHostWait connects when it is done. The 0 means that the
// request was taken; a lookup that cannot start is only logged.
int32_t SocketConnection::ConnectHost(const std::string& hostName, int32_t port) {
    ConnectHostWithParseHost(hostName, port);
    _hostName = hostName;
    return 0;
}

void SocketConnection::ConnectHostWithParseHost(const std::string& hostName, int32_t port) {
    // Drops an earlier lookup, so at most one is pending and an old answer cannot connect after a
    // newer request.
    StopHostWait();
    try {
        auto lookup = velde::HostLookup::Start(hostName);
        // Without a game clock both this start time and the later reading are 0, so the wait never
        // counts as timed out.
        _hostCor = HostWait{std::move(lookup), port, _gameTime ? _gameTime() : 0.0};
    } catch (const std::exception& e) {
        Log::Error("Connect Host Begin Fail {0}", e.what());
    }
}

void SocketConnection::StopHostWait() { _hostCor.reset(); }

void SocketConnection::PollHostWait() {
    if (!_hostCor) return;
    if (!_hostCor->lookup->isDone()) {
        // The warning has been given once already; from here on the lookup is just checked again
        // at each poll.
        if (_hostCor->timedOut) return;
        double now = _gameTime ? _gameTime() : 0.0;
        if (now - _hostCor->startTime <= _maxWaitTime) return;
        // Past the wait the result is still collected, frame by frame: the frame never
        // blocks on the resolver.
        Log::Warning("WaitHostGetAddress TimeOut");
        _hostCor->timedOut = true;
        return;
    }
    try {
        // Taken out of the member before the result is read, so a lookup that throws is reported
        // once and not polled again.
        HostWait wait = std::move(*_hostCor);
        _hostCor.reset();
        // The transport speaks IPv4 only: the first IPv4 address is the one to use.
        for (const std::string& address : wait.lookup->addresses()) {
            // A colon appears in the text of IPv6 addresses and not of IPv4 ones, so this skips
            // the former.
            if (address.find(':') != std::string::npos) continue;
            Connect(address, wait.port);
            break;
        }
    } catch (const std::exception& e) {
        Log::Error("Connect Host End Fail {0}", e.what());
    }
}

// Brings the connection back to where Connect accepts it and the handshake starts over. The
// listener is not told. The remembered address and port are cleared too, so callers that want to
// reconnect copy them first.
void SocketConnection::Close() {
    _socketState = SocketState::None;
    _sessionState = SessionState::Sign;
    // Makes a loop that is running now stop after the current callback, as Close may be called
    // from inside one.
    if (_evBase) event_base_loopbreak(_evBase.get());
    FreeBuffEvent();
    _cutter.Reset();
    _streamBroken = false;
    _ip.clear();
    _port = 0;
    Log::Info("关闭网络连接[{0}]", _name);
}

int32_t SocketConnection::Reconnect(const std::string& ip, int32_t port) {
    Log::Info("开始重连[{0}], ip:{1}, port:{2}", _name, ip, port);
    Close();
    return Connect(ip, port);
}

int32_t SocketConnection::FastReconnect() {
    Log::Info("快速重连[{0}]", _name);
    // Copied because Close clears both. The checks come after Close, so the old connection is gone
    // even when there is nothing to reconnect to.
    std::string ip = _ip;
    int32_t port = _port;
    Close();
    if (ip.empty()) {
        Log::Error("Reconnect failed. Ip is null or empty. Socket name:{0}", _name);
        return -1;
    }
    if (port <= 0) {
        Log::Error("Reconnect failed. Invalid Port. Socket name:{0}, Port:{1}", _name, port);
        return -1;
    }
    return Connect(ip, port);
}

int32_t SocketConnection::ReconnectHost(const std::string& host, int32_t port) {
    Log::Info("开始重连[{0}], ip:{1}, port:{2}", _name, host, port);
    std::string ip = _ip;
    int32_t rememberedPort = _port;
    Close();
    // A remembered address wins over the arguments and saves a lookup. If this Connect fails to
    // start, the address stays cleared and the next call resolves the host again.
    if (!ip.empty()) return Connect(ip, rememberedPort);
    ConnectHostWithParseHost(host, port);
    _hostName = host;
    return 0;
}

// One pass of network work: events first, then the budgeted reading, then the host lookup. A
// connect begun by the lookup therefore gets its events in the next pass. After each of the first
// two steps the alive flag is tested, because a handler may have destroyed the object.
void SocketConnection::Poll() {
    // Callbacks may destroy this connection; the local references outlive that.
    std::shared_ptr<event_base> base = _evBase;
    std::shared_ptr<bool> alive = _alive;
    ++_pollSerial;
    _polling = true;
    _pollStart = Now();
    _pollBytes = 0;
    _pollReads = 0;
    _lastReadBegan = std::chrono::nanoseconds(0);
    if (base) {
        // EVLOOP_ONCE bounds the pass: under a steady inflow a bare non-blocking loop keeps
        // dispatching and stalls the frame. libevent reads at most 4 KiB per read event; the
        // rest of what is waiting is read below, within the budget.
        if (event_base_loop(base.get(), EVLOOP_NONBLOCK | EVLOOP_ONCE) < 0) Log::Info("event_base_loop failed!");
    }
    if (!*alive) return;
    DrainSocket();
    if (!*alive) return;
    _polling = false;
    PollHostWait();
}

std::chrono::nanoseconds SocketConnection::Now() const {
    if (_budgetClock) return _budgetClock();
    // A steady clock does not jump when the system time is changed, so the elapsed time cannot
    // turn negative.
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Asked before each extra read; either limit ends the pass. A false answer also records when the
// read about to begin started, and it guarantees that some bytes of the budget are left.
bool SocketConnection::BudgetSpent() {
    if (_pollBytes >= _pollBudgetBytes) return true;
    const std::chrono::nanoseconds elapsed = Now() - _pollStart;
    if (elapsed >= _pollBudget) return true;
    _lastReadBegan = elapsed;
    return false;
}

void SocketConnection::DrainSocket() {
    // Reads only from an established, intact stream. The next test respects reading that was
    // switched off on the bufferevent.
    if (!_bufferEvent || _socketState != SocketState::Connected || _streamBroken) return;
    if (!(bufferevent_get_enabled(_bufferEvent) & EV_READ)) return;
    const evutil_socket_t fd = bufferevent_getfd(_bufferEvent);
    if (fd < 0) return;
    std::shared_ptr<bool> alive = _alive;
    const uint64_t generation = _bufferEventGeneration;
    auto sameStream = [&] {
        return *alive && _bufferEvent && generation == _bufferEventGeneration && !_streamBroken;
    };
    // Whole packets left by a pass that a failing handler ended go first.
    if (evbuffer_get_length(bufferevent_get_input(_bufferEvent)) >= kPacketPrefixSize) ReadNetworkPack();
    while (sameStream() && !BudgetSpent()) {
        evbuffer* input = bufferevent_get_input(_bufferEvent);
        // The remainder is above zero because BudgetSpent has just returned false. With a budget
        // of 10000 and 8000 bytes read, at most 2000 are asked for, so the byte budget is never
        // exceeded.
        const size_t want = std::min(kReadChunk, _pollBudgetBytes - _pollBytes);
        // libevent keeps the end of a socket's input frozen outside its own reads; this read
        // does what those do.
        struct Unfrozen {
            evbuffer* buffer;
            explicit Unfrozen(evbuffer* b) : buffer(b) { evbuffer_unfreeze(buffer, 0); }
            ~Unfrozen() { evbuffer_freeze(buffer, 0); }
        };
        // Optional, so the freeze can be restored at a chosen point below; on the early return the
        // destructor does it.
        std::optional<Unfrozen> unfrozen(std::in_place, input);
        evbuffer_iovec vec[2];
        const int count = evbuffer_reserve_space(input, static_cast<ev_ssize_t>(want), vec, 2);
        if (count <= 0) return;
        iovec io[2];
        size_t room = 0;
        // The buffer may offer more room than requested, so the pieces are trimmed. With 4096
        // wanted and pieces of 1000 and 8000, the read gets 1000 and 3096.
        for (int k = 0; k < count; ++k) {
            io[k].iov_base = vec[k].iov_base;
            io[k].iov_len = std::min(vec[k].iov_len, want - room);
            room += io[k].iov_len;
        }
        const ssize_t got = ::readv(fd, io, count);
        // Saved at once, because the buffer calls that follow could overwrite errno.
        const int error = errno;
        if (got <= 0) {
            // Committing no pieces gives up the reservation without adding bytes to the input.
            evbuffer_commit_space(input, vec, 0);
            unfrozen.reset();
            // An interrupted read is tried again, with the budget checked anew; an empty socket
            // ends the pass without an error.
            if (got < 0 && error == EINTR) continue;
            if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return;
            // What libevent's own read does at the end of the stream or on a failed read.
            bufferevent_disable(_bufferEvent, EV_READ);
            OnEvent(static_cast<short>(BEV_EVENT_READING | (got == 0 ? BEV_EVENT_EOF : BEV_EVENT_ERROR)));
            return;
        }
        // Spreads the bytes received over the pieces in order. For 2500 bytes in pieces of 1000
        // and 3096 the lengths become 1000 and 1500 and two are committed; for 900 bytes only the
        // first is.
        size_t left = static_cast<size_t>(got);
        int used = 0;
        for (int k = 0; k < count && left > 0; ++k, ++used) {
            vec[k].iov_len = std::min(io[k].iov_len, left);
            left -= vec[k].iov_len;
        }
        evbuffer_commit_space(input, vec, used);
        // Must happen before the packets are handled: a handler may free the bufferevent and its
        // input, and the guard would then touch freed memory.
        unfrozen.reset();
        _pollBytes += static_cast<size_t>(got);
        ++_pollReads;
        ReadNetworkPack();
    }
}

void SocketConnection::ReadCallback(bufferevent* bev, void* ctx) {
    auto* self = static_cast<SocketConnection*>(ctx);
    // An event of a bufferevent that is no longer the current one is ignored.
    if (bev == self->_bufferEvent) self->ReadNetworkPack();
}

void SocketConnection::WriteCallback(bufferevent*, void*) {}

void SocketConnection::EventCallback(bufferevent* bev, short events, void* ctx) {
    auto* self = static_cast<SocketConnection*>(ctx);
    if (bev == self->_bufferEvent) self->OnEvent(events);
}

// Turns libevent's flags into a socket state and one listener call. Flags come combined, so bits
// are tested: reading plus end of stream is 0x11 and gives Eof. Events without one of the four
// bits are only logged. The listener is called last because it may destroy this object.
void SocketConnection::OnEvent(short events) {
    const std::string msg;
    const int code = events;
    Log::Info("OnEvent:{0}", code);
    const char* name = nullptr;
    if (events & BEV_EVENT_CONNECTED) {
        _socketState = SocketState::Connected;
        Log::Info("网络连接当前状态：连接成功, ID:{0}, Code:{1}, Msg:{2}", _id, code, msg);
        name = "OnConnected";
    } else if (events & BEV_EVENT_ERROR) {
        _socketState = SocketState::Error;
        Log::Error("网络连接当前状态：出错了出错了！（Error）, ID:{0}, Code:{1}, Msg:{2}", _id, code, msg);
        name = "OnError";
    } else if (events & BEV_EVENT_TIMEOUT) {
        _socketState = SocketState::Timeout;
        Log::Warning("网络连接当前状态：连接超时。（Timeout), ID:{0}, Code:{1}, Msg:{2}", _id, code, msg);
        name = "OnTimeout";
    } else if (events & BEV_EVENT_EOF) {
        _socketState = SocketState::Eof;
        Log::Warning("网络连接当前状态：服务端主动断开连接。(EOF), ID:{0}, Code:{1}, Msg:{2}", _id, code, msg);
        name = "OnEOF";
    }
    if (name && _listener) _listener->OnSocketEvent(name, code, msg);
}

void SocketConnection::FailStream(const std::string& info) {
    // The stream cannot be cut into packets past a bad length: stop reading it and report
    // the connection as failed, so the scripts close or reconnect.
    Log::Error("网络协议错误，请检查前后端协议是否一致！ INFO:{0}", info);
    // Stops the loops in ReadNetworkPack and DrainSocket even if the listener keeps the
    // connection; Close clears it. Reading is turned off and the input emptied before the report,
    // so no leftover bytes are taken for packets.
    _streamBroken = true;
    _cutter.Reset();
    if (_bufferEvent) {
        bufferevent_disable(_bufferEvent, EV_READ);
        evbuffer* input = bufferevent_get_input(_bufferEvent);
        evbuffer_drain(input, evbuffer_get_length(input));
    }
    OnEvent(BEV_EVENT_READING | BEV_EVENT_ERROR);
}

// Cuts the input into packets and hands them over one by one until more bytes are needed, the
// stream breaks or a handler changes the connection. Empty packets are skipped with a warning; a
// negative or oversized length ends the stream.
void SocketConnection::ReadNetworkPack() {
    std::shared_ptr<bool> alive = _alive;
    const uint64_t generation = _bufferEventGeneration;
    // A handler may close, reconnect or destroy this connection; the pass ends then.
    auto sameStream = [&] { return *alive && _bufferEvent && generation == _bufferEventGeneration; };
    while (sameStream() && !_streamBroken) {
        evbuffer* input = bufferevent_get_input(_bufferEvent);
        switch (_cutter.Next(input, _maxPacketSize)) {
            case PacketCutter::Result::NeedMore: return;
            case PacketCutter::Result::Empty: Log::Warning("Warning:Empty Network Package!"); continue;
            case PacketCutter::Result::Negative:
                FailStream(fmt::format("Network Package Size Less than Zero, Size:{0}", _cutter.length()));
                return;
            case PacketCutter::Result::TooLarge:
                FailStream(fmt::format("Network Package Size Greater than Limit, Size:{0}, Limit:{1}", _cutter.length(),
                                       _maxPacketSize));
                return;
            case PacketCutter::Result::Packet: break;
        }
        // The body is handed over where it lies in the input buffer; whatever its handler
        // does, it is taken, so the next bytes are a length prefix.
        NetworkPack pack = NetworkPack::View(_cutter.body(), _cutter.length());
        try {
            OnReceiveNetPack(pack);
        } catch (const std::exception& e) {
            // A handler's exception, CryptoError from the handshake included, ends this pass but
            // not the connection. Whole packets still waiting are taken up by the next
            // DrainSocket. The cutter is flushed only while the stream is the same, since
            // otherwise its buffer is gone.
            if (!*alive) return;
            if (sameStream()) _cutter.Flush(bufferevent_get_input(_bufferEvent));
            Log::Error("网络协议错误，请检查前后端协议是否一致！ INFO:{0}", e.what());
            return;
        }
    }
    // A handler closed or replaced the stream: what was handed over went with its buffer.
    if (*alive && !sameStream()) _cutter.Reset();
}

// The pack stays owned by the connection and is valid only until the next call, which resets the
// default one or replaces the large one. Fill and send one pack before asking for another.
NetworkPack& SocketConnection::NewSendingNetPack(int32_t size) {
    if (size <= defaultNetPackSize) {
        _defaultSendingNetPack.ShrinkTo(defaultNetPackSize);
        _defaultSendingNetPack.Reset();
        return _defaultSendingNetPack;
    }
    _largeSendingNetPack = std::make_unique<NetworkPack>(size);
    return *_largeSendingNetPack;
}

NetworkPack& SocketConnection::NewReceivingNetPack(int32_t size) {
    if (size <= defaultNetPackSize) {
        _defaultReceivingNetPack.Reset();
        return _defaultReceivingNetPack;
    }
    _largeReceivingNetPack = std::make_unique<NetworkPack>(size);
    return *_largeReceivingNetPack;
}

// The size is carried as an int32, hence the upper limit. The bytes must not lie in a pack from
// NewSendingNetPack, which is reset or replaced before they are copied.
bool SocketConnection::SendBytes(const uint8_t* bytes, size_t count) {
    if (count > static_cast<size_t>(INT32_MAX)) return false;
    NetworkPack& pack = NewSendingNetPack(static_cast<int32_t>(count));
    pack.WriteBegin();
    pack.WriteBytes(bytes, count);
    pack.WriteEnd();
    return SendPackage(pack);
}

// True means that the packet is queued in the output buffer, not that it has reached the server.
bool SocketConnection::SendPackage(NetworkPack& package) {
    const int32_t size = package.GetSize();
    if (size <= 0) return false;
    if (!_bufferEvent || !package.Data()) {
        Log::Info("_bufferEvent or buffer zero");
        return false;
    }
    // Prefix and body go into the output buffer in one piece; a traffic body is enciphered
    // on its way there, so the package itself stays plain.
    evbuffer* output = bufferevent_get_output(_bufferEvent);
    const size_t total = kPacketPrefixSize + static_cast<size_t>(size);
    evbuffer_iovec vec;
    // Asks for a single piece, since prefix and body are written through one pointer. Failing
    // here, before any enciphering, leaves the keystream where it was.
    if (evbuffer_reserve_space(output, static_cast<ev_ssize_t>(total), &vec, 1) != 1 || vec.iov_len < total) {
        Log::Error("bufferevent_write failed! buffer size:{0}", total);
        return false;
    }
    auto* at = static_cast<uint8_t*>(vec.iov_base);
    WritePacketPrefix(at, size);
    // Only the body is enciphered; the prefix stays plain. Each body advances the keystream by its
    // size, so bodies must be queued in the order in which they are enciphered.
    if (_sessionState == SessionState::Traffic)
        _rc4.RC4_Transform(package.Data(), at + kPacketPrefixSize, static_cast<size_t>(size));
    else
        std::memcpy(at + kPacketPrefixSize, package.Data(), static_cast<size_t>(size));
    vec.iov_len = total;
    if (evbuffer_commit_space(output, &vec, 1) != 0) {
        Log::Error("bufferevent_write failed! buffer size:{0}", total);
        return false;
    }
    return true;
}

// A packet carries no handshake type: the session state alone decides what it means. The states go
// Sign, Verify, ReceiveKey, Traffic; after VerifyFailed packets are only logged until Close starts
// over.
void SocketConnection::OnReceiveNetPack(NetworkPack& netPack) {
    switch (_sessionState) {
        case SessionState::Sign: OnSessionSign(netPack); break;
        case SessionState::Verify: OnSessionVerify(netPack); break;
        case SessionState::VerifyFailed: Log::Error("Session Verify Failed!"); break;
        case SessionState::ReceiveKey: OnSessionReceiveKey(netPack); break;
        case SessionState::Traffic: OnSessionTraffic(netPack); break;
        default: Log::Error("Incorrect session state {0}", static_cast<int32_t>(_sessionState)); break;
    }
}

void SocketConnection::OnSessionSign(NetworkPack& netPack) {
    if (!_rsaService) {
        Log::Error("Error, RSA service is null when session sign.");
        return;
    }
    if (netPack.GetSize() != serverSignBuffSize) {
        Log::Error("服务端校验包长度错误，应该是{0}，当前是{1}", serverSignBuffSize, netPack.GetSize());
        return;
    }
    netPack.ReadBegin();
    auto sign = netPack.ReadBytes(serverSignBuffSize);
    if (!sign) {
        Log::Error("Reading sign buffer error.");
        return;
    }
    // Sending back the decrypted block shows the server that this side holds the private key.
    std::vector<uint8_t> plain = _rsaService->Decrypt(sign->data(), sign->size());
    SendBytes(plain.data(), plain.size());

    // Verification bytes from 0 to 254, from the cryptographic random source.
    size_t filled = 0;
    // Draws 16 bytes at a time and drops each 255, which keeps the values 0 to 254 equally likely;
    // a modulo by 255 would make 0 twice as frequent. What exceeds the block is discarded.
    while (filled < clientVerifyBuffSize) {
        uint8_t random[16];
        if (RAND_bytes(random, sizeof random) != 1) throw CryptoError("No random bytes for the verify block");
        for (uint8_t b : random)
            if (b != 255 && filled < clientVerifyBuffSize) _verifyData[filled++] = b;
    }
    std::vector<uint8_t> verify = _rsaService->Encrypt(_verifyData, clientVerifyBuffSize);
    SendBytes(verify.data(), verify.size());
    // Changed only after both replies, so an exception from the RSA calls leaves the session in
    // Sign.
    _sessionState = SessionState::Verify;
    Log::Info("网络连接当前状态：已发送校验数据给服务端。");
}

void SocketConnection::OnSessionVerify(NetworkPack& netPack) {
    netPack.ReadBegin();
    auto echo = netPack.ReadBytes(clientVerifyBuffSize);
    if (!echo) {
        Log::Error("Error, reading verify data error!");
        return;
    }
    // The server had to decrypt the block to return these bytes, so a match shows that it holds
    // the matching private key. An echo too short to read left the state unchanged above.
    bool same = std::memcmp(echo->data(), _verifyData, clientVerifyBuffSize) == 0;
    _sessionState = same ? SessionState::ReceiveKey : SessionState::VerifyFailed;
    if (same)
        Log::Info("网络连接当前状态：校验结果 -> {0}", "成功");
    else
        Log::Warning("网络连接当前状态：校验结果 -> {0}", "失败");
}

void SocketConnection::OnSessionReceiveKey(NetworkPack& netPack) {
    if (!_rsaService) {
        Log::Error("Error, RSA service is null when session receive key.");
        return;
    }
    if (netPack.GetSize() != rc4KeyBuffSize) {
        Log::Error("服务端rc4密钥包长度错误，应该是{0}，当前是{1}", rc4KeyBuffSize, netPack.GetSize());
        return;
    }
    netPack.ReadBegin();
    auto block = netPack.ReadBytes(rc4KeyBuffSize);
    if (!block) {
        Log::Error("Error, reading rc4 key error!");
        return;
    }
    std::vector<uint8_t> plain = _rsaService->Decrypt(block->data(), block->size());
    // The key is read from the first four bytes, so a shorter plaintext must not get past here.
    if (plain.size() < 4) throw CryptoError(fmt::format("RC4 key block holds {0} bytes, 4 expected", plain.size()));
    _rc4.rc4_key = ReadPacketPrefix(plain.data());  // the same little-endian int32
    // Keyed before the state changes, because SendPackage enciphers as soon as it sees Traffic.
    // Key bytes 01 02 00 00 are read as 513, which CreateContext splits into the same four bytes.
    _rc4.CreateContext();
    _sessionState = SessionState::Traffic;
    Log::Info("网络连接当前状态：成功收到RC4密钥。进入游戏模式，可正常发送和接收协议数据。");
    // Comes after the state change, so the listener can send enciphered packets right away.
    if (_listener) _listener->OnSocketReady();
}

// Incoming bodies go to the listener as they arrived; the cipher is applied to sent ones only.
// Without a listener the packet is dropped.
void SocketConnection::OnSessionTraffic(NetworkPack& netPack) {
    // A body too short to name its function still goes to the unpacker, whose failure
    // path reports it.
    if (_listener && !_listener->OnTrafficPacket(netPack)) {
        // The id is peeked from the first four bytes, so a body of 3 bytes is logged with id 0.
        const int32_t size = netPack.GetSize();
        Log::Warning("Unpack Package Failed! PtoId:{0}, Size:{1}", size >= 4 ? netPack.PeekInt32(0) : 0, size);
    }
}

}  // namespace Framework
