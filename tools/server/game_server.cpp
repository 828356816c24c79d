/*
 * Runs a game server on one libevent loop: it accepts connections, takes each through an RSA
 * handshake, then decrypts length-prefixed calls and passes them to Lua functions named by the
 * schema. A known call without a Lua function is echoed back under its client name. Construction
 * loads keys, schema and scripts, Listen binds the socket, and Run or Start drives the loop until
 * Stop. Sessions, the Lua state and the sending buffer are shared by the callbacks without locks,
 * so they belong to the loop's thread while it runs. Other threads reach in only through the
 * wake-up socket and the atomic counters.
 */
#include "tools/server/game_server.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/listener.h>
#include <event2/util.h>
#include <lua.hpp>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "framework/network/ignore_sigpipe.h"
#include "framework/network/lua_codec.h"
#include "framework/network/network_pack.h"
#include "framework/network/packet_framing.h"
#include "framework/network/network_protocol_base.h"
#include "framework/network/rc4.h"
#include "framework/network/rsa_crypto_service.h"

namespace velde::tools {

using Framework::NetworkPack;
namespace LuaCodec = Framework::LuaCodec;

namespace {

// Size in bytes of the encrypted block a client sends in the Verify phase; it also caps packet
// length in that phase.
constexpr int32_t kBlockSize = 128;
constexpr int32_t kVerifySize = 8;
// Length of the random sign text. The client's answer has to be exactly this long as well.
constexpr int32_t kSignSize = 64;
constexpr int32_t kSendCapacity = 64 * 1024;
// Time between two sweeps, so a handshake that ran out of time is closed up to a quarter of a
// second late. The timer setup puts the value into microseconds alone, so it has to stay below 1.
constexpr double kSweepSeconds = 0.25;
constexpr const char* kSessionMethods = "velde.server.Session";

// Throws when the generator fails, so that the zero-filled string is never used as a sign text or
// key.
std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

}  // namespace

// All state of the server. Callbacks and Lua closures hold raw pointers to it, so it has to stay
// at one address, which the owning unique_ptr provides.
struct GameServer::Impl {
    // A session moves through these in order and never back. The phase decides how OnPacket reads
    // a packet and how long MaxLength lets it be.
    enum class Phase { SignAnswer, Verify, Traffic };

    // One connection, owned by the sessions map. libevent holds a raw pointer to it as callback
    // context, so it must not be freed while one of its callbacks is still on the stack; closing
    // and depth exist for that.
    struct Session {
        Impl* server = nullptr;
        int id = 0;
        bufferevent* bev = nullptr;
        Phase phase = Phase::SignAnswer;
        // The random text sent encrypted on accept, kept in plain to compare with the client's
        // answer.
        std::string signPlain;
        Framework::RC4 rc4;
        Framework::PacketCutter cutter;
        double acceptedAt = 0;
        // Registry reference of the session's Lua table, LUA_NOREF until a script first receives
        // it. Destroy takes this as the sign that scripts know the session.
        int luaRef = LUA_NOREF;
        bool closing = false;
        int depth = 0;  // callbacks of this session in progress
    };

    GameServerOptions options;
    std::unique_ptr<Framework::RSACryptoService> rsa;
    Framework::NetworkProtocolBase schema;
    lua_State* L = nullptr;
    event_base* base = nullptr;
    evconnlistener* listener = nullptr;
    event* wakeEvent = nullptr;
    event* sweepEvent = nullptr;
    // A connected pair: the loop watches [0] and Stop writes to [1]. -1 means not open.
    int wakeFds[2] = {-1, -1};
    int port = 0;
    std::map<int, std::unique_ptr<Session>> sessions;
    // Counts up only, so a Lua table left over from an ended session does not find a later one.
    // Starting at 1 leaves 0 free to match nobody.
    int nextId = 1;
    std::thread thread;
    // Running totals that are never lowered: ready counts completed handshakes, not the sessions
    // now open. Atomic because the getters may be called from another thread.
    std::atomic<int> ready{0}, calls{0};
    // One buffer for the replies of all sessions. Its content has to be handed to SendPacket
    // before the next BeginSend; SendPacket copies it.
    NetworkPack sendPack{kSendCapacity};
    LuaCodec::Warn warn;

    void Log(ServerLogLevel level, const std::string& message) const {
        if (options.log) options.log(level, message);
    }

    // The fallback clock is monotonic, so setting the system time does not expire handshakes. Only
    // differences between two readings are used.
    double Now() const {
        if (options.clock) return options.clock();
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Sending: prefix and body in one piece of the output buffer.
    void SendPacket(Session& s, const void* body, size_t size) {
        // Sending to a closing session does nothing, so callers need not test for it first.
        if (!s.bev || s.closing) return;
        evbuffer* output = bufferevent_get_output(s.bev);
        const size_t total = Framework::kPacketPrefixSize + size;
        evbuffer_iovec vec;
        // One iovec is requested so that prefix and body lie contiguously. The space granted can
        // be larger than asked for, hence the length is set to total before the commit.
        if (evbuffer_reserve_space(output, static_cast<ev_ssize_t>(total), &vec, 1) != 1 || vec.iov_len < total)
            return Close(s, fmt::format("cannot buffer a packet of {0} bytes", size));
        auto* at = static_cast<uint8_t*>(vec.iov_base);
        Framework::WritePacketPrefix(at, static_cast<int32_t>(size));
        std::memcpy(at + Framework::kPacketPrefixSize, body, size);
        vec.iov_len = total;
        evbuffer_commit_space(output, &vec, 1);
    }

    // The reusable sending buffer, back to its usual size after a large reply.
    NetworkPack& BeginSend() {
        sendPack.ShrinkTo(kSendCapacity);
        sendPack.WriteBegin();
        return sendPack;
    }

    // Closes the sessions that stayed in the handshake past the time-out.
    void Sweep() {
        const double now = Now();
        // Ids are gathered first because Close can erase from the map being walked. Each id is
        // looked up again afterwards for the same reason.
        std::vector<int> late;
        for (const auto& [id, s] : sessions)
            if (s->phase != Phase::Traffic && !s->closing && now - s->acceptedAt > options.handshakeTimeoutSeconds)
                late.push_back(id);
        for (int id : late) {
            auto it = sessions.find(id);
            if (it != sessions.end())
                Close(*it->second, fmt::format("no handshake within {0} s", options.handshakeTimeoutSeconds));
        }
    }

    static void SweepCallback(evutil_socket_t, short, void* ctx) { static_cast<Impl*>(ctx)->Sweep(); }

    // Ends a session once; repeated calls return at once, and an empty reason logs nothing. With
    // depth 0 the session is destroyed right here, so the caller must not touch it afterwards.
    // Inside OnRead it is only marked, and OnRead destroys it on its way out.
    void Close(Session& s, const std::string& why) {
        if (s.closing) return;
        if (!why.empty()) Log(ServerLogLevel::Warning, fmt::format("session {0} closed: {1}", s.id, why));
        s.closing = true;
        if (s.depth == 0) Destroy(s.id);
    }

    void Destroy(int id) {
        auto it = sessions.find(id);
        if (it == sessions.end()) return;
        // The session leaves the map before OnDisconnect runs but stays alive in this local
        // pointer. A script calling session:Send there gets false, because SessionArg no longer
        // finds the id.
        std::unique_ptr<Session> s = std::move(it->second);
        sessions.erase(it);
        // Also closes the socket, because the bufferevent was made with BEV_OPT_CLOSE_ON_FREE.
        // Output still queued is not flushed first.
        if (s->bev) bufferevent_free(s->bev);
        s->bev = nullptr;
        // A session no script function has received, such as one that failed its handshake, ends
        // without OnDisconnect. The reference is released only after the call, which still pushes
        // the table.
        if (s->luaRef != LUA_NOREF) {
            CallScript("OnDisconnect", *s);
            luaL_unref(L, LUA_REGISTRYINDEX, s->luaRef);
        }
    }

    // Lua.
    void PushSession(Session& s) {
        // The table is created once and the same one is pushed each time, so scripts can keep
        // their own fields in it. It holds the id and no pointer, which lets it outlive the
        // session.
        if (s.luaRef == LUA_NOREF) {
            lua_createtable(L, 0, 1);
            lua_pushnumber(L, s.id);
            lua_setfield(L, -2, "id");
            luaL_getmetatable(L, kSessionMethods);
            lua_setmetatable(L, -2);
            s.luaRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, s.luaRef);
    }

    // Calls a global script function with the session as its only argument. A function that is not
    // defined is skipped silently, and a script error is logged without reaching the caller. The
    // stack returns to its old height in either case.
    void CallScript(const char* name, Session& s) {
        int top = lua_gettop(L);
        lua_pushcfunction(L, LuaCodec::Traceback);
        lua_getglobal(L, name);
        if (lua_isfunction(L, -1)) {
            PushSession(s);
            if (lua_pcall(L, 1, 0, top + 1) != 0)
                Log(ServerLogLevel::Error, fmt::format("Script error on {0}, {1}", name, LuaCodec::ErrorText(L)));
        }
        lua_settop(L, top);
    }

    static Session* SessionArg(lua_State* L, Impl* self) {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_getfield(L, 1, "id");
        // A missing or non-numeric id converts to 0, which no session has, so the lookup gives
        // nullptr.
        int id = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        auto it = self->sessions.find(id);
        return it == self->sessions.end() ? nullptr : it->second.get();
    }

    // session:Send(name, ...): a server-to-client call; false when the session is gone.
    static int LuaSend(lua_State* L) {
        auto* self = static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
        Session* s = SessionArg(L, self);
        // Stack position 1 is the session, 2 the name, and the arguments start at 3. For
        // s:Send("f", 10, 20) the top is 4, so given is 2.
        const char* name = luaL_checkstring(L, 2);
        const Framework::CfgOfFunc* func = self->schema.GetFuncCfgByName(name);
        if (!func || !func->hasId) return luaL_error(L, "no schema function with an id named %s", name);
        const int given = lua_gettop(L) - 2, required = LuaCodec::LuaArgumentCount(*func);
        if (given != required) return luaL_error(L, "%s takes %d arguments, %d given", name, required, given);
        std::string failure;
        // No C++ exception may cross the Lua frames below this function. Packing failures are kept
        // as text and raised as a Lua error after the block.
        try {
            self->BeginSend();
            // A server call starts with the function id alone, whereas calls from a client carry a
            // sequence number before it.
            self->sendPack.WriteInt32(func->id);
            if (!LuaCodec::PackArguments(L, self->schema, *func, self->sendPack, 3, self->warn))
                failure = fmt::format("{0}: an array argument is not a table", name);
            self->sendPack.WriteEnd();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) return luaL_error(L, "%s", failure.c_str());
        // Tested only after packing, so wrong arguments raise an error even when the session has
        // already ended.
        if (!s || s->closing) {
            lua_pushboolean(L, 0);
            return 1;
        }
        self->SendPacket(*s, self->sendPack.Data(), static_cast<size_t>(self->sendPack.GetSize()));
        lua_pushboolean(L, 1);
        return 1;
    }

    static int LuaClose(lua_State* L) {
        auto* self = static_cast<Impl*>(lua_touserdata(L, lua_upvalueindex(1)));
        // Called from the session's own handler this only marks it, since OnRead is still active.
        // Called for another session with no callback in progress, it destroys that one and runs
        // its OnDisconnect before returning to the script.
        if (Session* s = SessionArg(L, self)) self->Close(*s, "");
        return 0;
    }

    // Builds the session metatable, whose __index table holds Send and Close, then runs the
    // scripts. The closures carry this object as a light userdata upvalue, which is how the static
    // functions find their server.
    void OpenLua() {
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_newmetatable(L, kSessionMethods);
        lua_newtable(L);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, LuaSend, 1);
        lua_setfield(L, -2, "Send");
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, LuaClose, 1);
        lua_setfield(L, -2, "Close");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        // Without scripts no handler is defined, so each known call goes to Echo.
        if (options.scriptsDir.empty()) return;
        std::vector<std::filesystem::path> scripts;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(options.scriptsDir, ec))
            if (entry.path().extension() == ".lua") scripts.push_back(entry.path());
        // A directory that cannot be opened yields an empty iteration and sets ec, so the test can
        // follow the loop.
        if (ec) throw std::runtime_error("cannot read the scripts directory " + options.scriptsDir);
        // Directory order is unspecified. Sorting fixes the load order, so "b.lua" can rely on
        // globals set by "a.lua".
        std::sort(scripts.begin(), scripts.end());
        for (const auto& script : scripts) {
            if (luaL_loadfile(L, script.string().c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
                std::string error = LuaCodec::ErrorText(L);
                throw std::runtime_error("server script failed: " + error);
            }
        }
    }

    // Receiving.
    void OnTraffic(Session& s, NetworkPack& pack) {
        // Decrypts in place and comes before all checks. RC4 is a running key stream, so a packet
        // dropped without passing through it would leave the rest of the session undecipherable.
        s.rc4.RC4_Transform(pack.Data(), static_cast<size_t>(pack.GetSize()));
        // The header is two int32 values, sequence number and function id, 8 bytes together. A
        // short or unknown call is logged and dropped while the session stays open.
        if (pack.GetSize() < 8) {
            Log(ServerLogLevel::Warning, fmt::format("session {0}: a call of {1} bytes has no header", s.id, pack.GetSize()));
            return;
        }
        pack.ReadBegin();
        pack.ReadInt32();  // sequence number
        const int32_t id = pack.ReadInt32();
        const Framework::CfgOfFunc* func = schema.GetFuncCfgById(id);
        if (!func) {
            Log(ServerLogLevel::Warning, fmt::format("session {0}: unknown function id {1}", s.id, id));
            return;
        }
        // Counts calls with a known id, whether or not their arguments unpack or their handler
        // succeeds.
        ++calls;
        const int top = lua_gettop(L);
        lua_pushcfunction(L, LuaCodec::Traceback);
        lua_getglobal(L, func->name.c_str());
        try {
            if (lua_isfunction(L, -1)) {
                PushSession(s);
                // Pushes the arguments above the session table and returns how many there are; the
                // session makes it count + 1 for the pcall. The traceback handler sits at top + 1.
                const int count = LuaCodec::UnpackArguments(L, schema, *func, pack);
                if (lua_pcall(L, count + 1, 0, top + 1) != 0)
                    Log(ServerLogLevel::Error, fmt::format("Script error on {0}, {1}", func->name, LuaCodec::ErrorText(L)));
            } else {
                Echo(s, *func, pack);
            }
        } catch (const std::exception& e) {
            // Malformed arguments cost the client this call, not the connection. Values already
            // pushed are removed by the lua_settop below.
            Log(ServerLogLevel::Warning, fmt::format("session {0}: bad call {1}: {2}", s.id, func->name, e.what()));
        }
        lua_settop(L, top);
    }

    // Answers a call that has no script handler by sending its arguments back through the Lua
    // stack: "rpc_server_move" is answered as "rpc_client_move". Without "rpc_server" in the name,
    // or without a client function that has an id, nothing is sent.
    void Echo(Session& s, const Framework::CfgOfFunc& func, NetworkPack& pack) {
        std::string replyName = func.name;
        size_t at = replyName.find("rpc_server");
        if (at == std::string::npos) return;
        replyName.replace(at, 10, "rpc_client");
        const Framework::CfgOfFunc* reply = schema.GetFuncCfgByName(replyName);
        if (!reply || !reply->hasId) return;
        // Index of the first value UnpackArguments is about to push; PackArguments reads from
        // there on. The handler and the nil global already lie below it.
        const int first = lua_gettop(L) + 1;
        LuaCodec::UnpackArguments(L, schema, func, pack);
        BeginSend();
        sendPack.WriteInt32(reply->id);
        // Leaving with a half-filled sendPack is harmless, since BeginSend starts it afresh.
        if (!LuaCodec::PackArguments(L, schema, *reply, sendPack, first, warn)) return;
        sendPack.WriteEnd();
        SendPacket(s, sendPack.Data(), static_cast<size_t>(sendPack.GetSize()));
    }

    void OnPacket(Session& s, NetworkPack& pack) {
        switch (s.phase) {
            case Phase::SignAnswer:
                // Content and length both have to match. Only a client that could decrypt the sign
                // block can know this text.
                if (std::string(reinterpret_cast<char*>(pack.Data()), static_cast<size_t>(pack.GetSize())) != s.signPlain)
                    return Close(s, "the sign answer does not match");
                s.phase = Phase::Verify;
                return;
            case Phase::Verify: {
                if (pack.GetSize() != kBlockSize) return Close(s, "the verify block is not 128 bytes");
                std::vector<uint8_t> verify;
                try {
                    verify = rsa->Decrypt(pack.Data(), static_cast<size_t>(pack.GetSize()));
                } catch (const std::exception& e) {
                    return Close(s, std::string("the verify block does not decrypt: ") + e.what());
                }
                if (verify.size() != kVerifySize) return Close(s, "the verify block is not 8 bytes");
                // Returning the decrypted bytes shows the client that the server holds the private
                // key. This reply has to go out before the key block, as the client tells the two
                // apart only by their order.
                SendPacket(s, verify.data(), verify.size());
                std::string key = RandomBytes(16);
                auto block = rsa->Encrypt(reinterpret_cast<const uint8_t*>(key.data()), key.size());
                SendPacket(s, block.data(), block.size());
                // The key is the block's first 4 bytes as a little-endian int32, like a prefix.
                s.rc4.rc4_key = Framework::ReadPacketPrefix(reinterpret_cast<const uint8_t*>(key.data()));
                s.rc4.CreateContext();
                // The phase changes before OnConnect runs, so the session already counts as past
                // the handshake when a script first sees it and Sweep leaves it alone.
                s.phase = Phase::Traffic;
                ++ready;
                CallScript("OnConnect", s);
                return;
            }
            case Phase::Traffic: OnTraffic(s, pack); return;
        }
    }

    void OnRead(Session& s) {
        // Holds off destruction while packets are handled: a Close from a handler only marks the
        // session as long as depth is above 0.
        ++s.depth;
        // Nothing may unwind through libevent: a failure closes this session only.
        try {
            ReadPackets(s);
        } catch (const std::exception& e) {
            Close(s, e.what());
        }
        --s.depth;
        // Has to be the last statement, because the session no longer exists after Destroy.
        if (s.closing && s.depth == 0) Destroy(s.id);
    }

    // The longest body the session's phase takes: handshake packets have fixed sizes.
    int32_t MaxLength(const Session& s) const {
        switch (s.phase) {
            case Phase::SignAnswer: return static_cast<int32_t>(s.signPlain.size());
            case Phase::Verify: return kBlockSize;
            case Phase::Traffic: break;
        }
        return options.maxPacketSize;
    }

    // Handles as many complete packets as the input buffer holds and returns when the next is
    // incomplete; libevent calls again when more data arrives.
    void ReadPackets(Session& s) {
        evbuffer* input = bufferevent_get_input(s.bev);
        while (!s.closing) {
            // Asked anew for each packet, because the one before may have changed the phase. One
            // read can hold the sign answer, limited to 64 bytes, followed by the verify block,
            // limited to 128.
            const int32_t limit = MaxLength(s);
            switch (s.cutter.Next(input, limit)) {
                case Framework::PacketCutter::Result::NeedMore: return;
                case Framework::PacketCutter::Result::Empty: continue;
                case Framework::PacketCutter::Result::Negative:
                case Framework::PacketCutter::Result::TooLarge:
                    return Close(s, s.phase == Phase::Traffic
                                        ? fmt::format("bad packet length {0}", s.cutter.length())
                                        : fmt::format("bad packet length {0} in the handshake (at most {1})",
                                                      s.cutter.length(), limit));
                case Framework::PacketCutter::Result::Packet: break;
            }
            // The body is handled where it lies in the input buffer.
            NetworkPack pack = NetworkPack::View(s.cutter.body(), s.cutter.length());
            try {
                OnPacket(s, pack);
            } catch (...) {
                // The cutter is flushed on this path too, before the exception travels on to
                // OnRead, which closes the session.
                s.cutter.Flush(input);
                throw;
            }
        }
        s.cutter.Flush(input);
    }

    static void ReadCallback(bufferevent*, void* ctx) {
        auto* s = static_cast<Session*>(ctx);
        s->server->OnRead(*s);
    }

    static void EventCallback(bufferevent*, short events, void* ctx) {
        auto* s = static_cast<Session*>(ctx);
        // A peer hanging up is an ordinary end, so the empty reason keeps it out of the log.
        if (events & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) s->server->Close(*s, "");
    }

    static void AcceptCallback(evconnlistener*, evutil_socket_t fd, sockaddr*, int, void* ctx) {
        static_cast<Impl*>(ctx)->Accept(fd);
    }

    void Accept(evutil_socket_t fd) {
        auto session = std::make_unique<Session>();
        Session& s = *session;
        s.server = this;
        s.id = nextId++;
        s.acceptedAt = Now();
        // On success the bufferevent owns the socket and closes it when freed. On failure nobody
        // owns it yet, hence the explicit close below.
        s.bev = bufferevent_socket_new(base, fd, BEV_OPT_CLOSE_ON_FREE);
        if (!s.bev) {
            evutil_closesocket(fd);
            return;
        }
        // Moving the unique_ptr leaves the Session at its address, so the reference s and the
        // callback context below remain valid.
        sessions[s.id] = std::move(session);
        bufferevent_setcb(s.bev, ReadCallback, nullptr, EventCallback, &s);
        bufferevent_enable(s.bev, EV_READ | EV_WRITE);
        try {
            // Reading is already enabled here, but callbacks run only after control returns to the
            // loop, so the sign text is in place before any answer is examined.
            s.signPlain = RandomBytes(kSignSize);
            auto block = rsa->Encrypt(reinterpret_cast<const uint8_t*>(s.signPlain.data()), s.signPlain.size());
            SendPacket(s, block.data(), block.size());
        } catch (const std::exception& e) {
            return Close(s, std::string("no sign block: ") + e.what());
        }
        Log(ServerLogLevel::Info, fmt::format("session {0} accepted", s.id));
    }

    static void WakeCallback(evutil_socket_t fd, short, void* ctx) {
        char byte;
        // Drains the socket until a read would block, which needs the non-blocking mode set in the
        // constructor; otherwise the loop would hang here.
        while (::read(fd, &byte, 1) > 0) {
        }
        event_base_loopbreak(static_cast<Impl*>(ctx)->base);
    }
};

// Prepares everything except the listening socket. Missing keys, a schema without functions and
// failing scripts all throw from here, before a port is opened.
GameServer::GameServer(GameServerOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.options = std::move(options);
    m.warn = [this](const std::string& message) { impl_->Log(ServerLogLevel::Warning, message); };
    if (m.options.privateKeyFile.empty() || m.options.publicKeyFile.empty())
        throw std::runtime_error("the server needs its private key and the client's public key");
    m.rsa = Framework::RSACryptoService::FromKeyFiles(m.options.privateKeyFile, m.options.publicKeyFile);
    m.schema.LoadFromString(m.options.schemaText);
    // Lines the parser does not know are skipped, so a wrong file parses to nothing.
    if (m.schema.funcMapById().empty())
        throw Framework::SchemaError("the schema defines no function with an id (function_id:N,function_name:NAME)");
    m.OpenLua();
    m.base = event_base_new();
    if (!m.base || evutil_socketpair(AF_UNIX, SOCK_STREAM, 0, m.wakeFds) != 0)
        throw std::runtime_error("cannot create the event loop");
    evutil_make_socket_nonblocking(m.wakeFds[0]);
    m.wakeEvent = event_new(m.base, m.wakeFds[0], EV_READ | EV_PERSIST, Impl::WakeCallback, &m);
    event_add(m.wakeEvent, nullptr);
    // Lets the buffer grow past its initial 64 KiB for large replies, up to the configured packet
    // size.
    m.sendPack.SetGrowthLimit(m.options.maxPacketSize);
    // With -1 as descriptor the event is a plain timer, and EV_PERSIST rearms it after each run.
    // 0.25 * 1e6 gives 250000 microseconds.
    m.sweepEvent = event_new(m.base, -1, EV_PERSIST, Impl::SweepCallback, &m);
    const timeval sweep{0, static_cast<suseconds_t>(kSweepSeconds * 1e6)};
    event_add(m.sweepEvent, &sweep);
}

// The loop thread is joined first, because from then on sessions and the Lua state are used on
// this thread. A caller that used Run must have seen it return before destroying the server.
GameServer::~GameServer() {
    Stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    Impl& m = *impl_;
    while (!m.sessions.empty()) m.Destroy(m.sessions.begin()->first);
    if (m.listener) evconnlistener_free(m.listener);
    if (m.wakeEvent) event_free(m.wakeEvent);
    if (m.sweepEvent) event_free(m.sweepEvent);
    for (int fd : m.wakeFds)
        if (fd >= 0) ::close(fd);
    if (m.base) event_base_free(m.base);
    if (m.L) lua_close(m.L);
}

// Binds once and returns the port; later calls return the same port without binding again. Throws
// on a bad address, a port outside 0 to 65535, or a failed bind.
int GameServer::Listen() {
    Impl& m = *impl_;
    if (m.listener) return m.port;
    // A write to a connection the peer has closed would otherwise raise SIGPIPE and end the
    // process.
    Framework::IgnoreSigpipe();
    sockaddr_storage address{};
    int length = sizeof address;
    std::string text = fmt::format("{0}:{1}", m.options.bindAddress, m.options.port);
    // The address alone: the parser refuses port 0, which here means "any free port".
    if (m.options.port < 0 || m.options.port > 65535 ||
        evutil_parse_sockaddr_port(m.options.bindAddress.c_str(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("bad listen address " + text);
    if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<uint16_t>(m.options.port));
    else
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<uint16_t>(m.options.port));
    m.listener = evconnlistener_new_bind(m.base, Impl::AcceptCallback, &m, LEV_OPT_CLOSE_ON_FREE | LEV_OPT_REUSEABLE,
                                         64, reinterpret_cast<sockaddr*>(&address), length);
    if (!m.listener) throw std::runtime_error("cannot listen on " + text);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // With port 0 the system picks the port, so the real number has to be read back from the
    // socket.
    getsockname(evconnlistener_get_fd(m.listener), reinterpret_cast<sockaddr*>(&bound), &boundLength);
    m.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return m.port;
}

// Serves on the calling thread and returns after Stop has been called from elsewhere.
void GameServer::Run() {
    Listen();
    event_base_dispatch(impl_->base);
}

int GameServer::Start() {
    // Binding happens on the caller's thread, so its exceptions reach the caller and the port is
    // known before the loop starts. Start may be called only once, since assigning over a joinable
    // std::thread terminates the process.
    int port = Listen();
    impl_->thread = std::thread([this] { event_base_dispatch(impl_->base); });
    return port;
}

// Only asks the loop to end and does not wait; the destructor joins the thread. A byte written
// before the loop starts stays in the socket and ends the loop as soon as it runs.
void GameServer::Stop() {
    // The wake-up socket is the one thread-safe way into the loop.
    char byte = 1;
    if (impl_->wakeFds[1] >= 0 && ::write(impl_->wakeFds[1], &byte, 1) < 0) impl_->Log(ServerLogLevel::Error, "cannot stop the server loop");
}

// 0 until Listen has succeeded.
int GameServer::port() const { return impl_->port; }
// Handshakes completed since construction, including those of sessions that have ended.
int GameServer::sessionsReady() const { return impl_->ready.load(); }
int GameServer::callsReceived() const { return impl_->calls.load(); }

}  // namespace velde::tools
