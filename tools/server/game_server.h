#pragma once
// The reference game server: the server side of the connection framing, the session
// handshake and the remote calls, on the same packet buffer and schema code as the client.
// Game teams prototype a server with it; the tests and the demo talk to it on loopback.
//
// Received calls go to Lua handler scripts, run in the server's own Lua state:
//   function rpc_server_login(session, account, password)
//       session:Send("rpc_client_login", 0, "welcome " .. account)
//   end
//   function OnConnect(session) end      -- optional, once the session is in traffic
//   function OnDisconnect(session) end   -- optional
// A call without a handler is echoed back as the schema function whose name has
// "rpc_client" in place of "rpc_server", when the schema has one.
//
// The server runs on one thread (its event loop); Stop() may be called from any thread.
// Listening ignores SIGPIPE for the process (a client that closes without reading its
// replies makes writes fail, never ends the server).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velde::tools {

enum class ServerLogLevel { Info, Warning, Error };

struct GameServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 0;  // 0 picks a free port
    std::string schemaText;
    std::string scriptsDir;  // every *.lua file in it runs at start, in name order
    // The server's private key (the pair of the client's rsaPublicKey) and the client's
    // public key (the pair of the client's rsaPrivateKey): PEM or DER file contents.
    std::vector<uint8_t> privateKeyFile;
    std::vector<uint8_t> publicKeyFile;
    // The largest packet body taken or sent once a session is in traffic. Before that only
    // the handshake's own packets come, whose sizes are fixed: a longer length closes the
    // session at once, so no connection holds more than a handshake block before it is in.
    int32_t maxPacketSize = 16 * 1024 * 1024;
    // A session still in the handshake this long after it was accepted is closed.
    double handshakeTimeoutSeconds = 30;
    // The clock of that time-out, in seconds (called on the server thread); empty means the
    // steady clock. Tests step their own.
    std::function<double()> clock;
    // Where the server's log lines go (called on the server thread); none keeps it quiet.
    std::function<void(ServerLogLevel, const std::string&)> log;
};

class GameServer {
public:
    // Throws Framework::SchemaError for a schema that fails to parse or defines no function
    // with an id, std::runtime_error for unusable keys or scripts.
    explicit GameServer(GameServerOptions options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and listens; returns the port, throws std::runtime_error when it cannot.
    int Listen();
    // Runs the event loop on the calling thread until Stop().
    void Run();
    // Listens (if not yet) and runs the loop on a thread of its own; returns the port.
    int Start();
    void Stop();

    int port() const;
    // Sessions that reached traffic, and remote calls received, so far (any thread).
    int sessionsReady() const;
    int callsReceived() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velde::tools
