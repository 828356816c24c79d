#include "apps/velde/command.h"

#include "engine/core/log.h"
#include "tools/server/game_server.h"

#include <pthread.h>
#include <signal.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ServerArgs {
    int port = 0;
    std::string bind = "127.0.0.1";
    std::string schema;
    std::string scripts;
    std::string privateKey;
    std::string publicKey;
    int32_t maxPacketSize = 16 * 1024 * 1024;
};

int RunServer(const ServerArgs& args) {
    using velde::Log;
    auto schema = ReadFile(args.schema);
    if (!schema) {
        Log::Error("cannot read the schema file {0}", args.schema);
        return 1;
    }
    auto privateKey = ReadFile(args.privateKey);
    auto publicKey = ReadFile(args.publicKey);
    if (!privateKey || !publicKey) {
        Log::Error("cannot read the key files (--private-key, --public-key)");
        return 1;
    }
    velde::tools::GameServerOptions options;
    options.bindAddress = args.bind;
    options.port = args.port;
    options.schemaText.assign(schema->begin(), schema->end());
    options.scriptsDir = args.scripts;
    options.privateKeyFile = std::move(*privateKey);
    options.publicKeyFile = std::move(*publicKey);
    options.maxPacketSize = args.maxPacketSize;
    // Only the server thread logs while it runs.
    options.log = [](velde::tools::ServerLogLevel level, const std::string& line) {
        switch (level) {
            case velde::tools::ServerLogLevel::Info: Log::Info("[server] {0}", line); break;
            case velde::tools::ServerLogLevel::Warning: Log::Warning("[server] {0}", line); break;
            case velde::tools::ServerLogLevel::Error: Log::Error("[server] {0}", line); break;
        }
    };

    // The stop signals are taken by this thread alone, so the server thread never sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        velde::tools::GameServer server(std::move(options));
        int port = server.Start();
        // One line for scripts that start the server on port 0 and read the port back.
        std::printf("port=%d\n", port);
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    } catch (const std::exception& e) {
        Log::Error("velde server: {0}", e.what());
        return 1;
    }
    return 0;
}

velde::app::CommandSetup SetupServer = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto args = std::make_shared<ServerArgs>();
    cmd.add_option("--port", args->port, "TCP port (0 picks a free one; printed as port=N)")->capture_default_str();
    cmd.add_option("--bind", args->bind, "Address to listen on")->capture_default_str();
    cmd.add_option("--schema", args->schema, "Protocol schema text file")->required();
    cmd.add_option("--scripts", args->scripts, "Directory of Lua handler scripts (*.lua, run in name order)");
    cmd.add_option("--private-key", args->privateKey,
                   "The server's RSA private key, PEM or DER (pair of the client's rsaPublicKey)")
        ->required();
    cmd.add_option("--public-key", args->publicKey,
                   "The client's RSA public key, PEM or DER (pair of the client's rsaPrivateKey)")
        ->required();
    cmd.add_option("--max-packet-size", args->maxPacketSize, "Largest packet body accepted")->capture_default_str();
    return [args] { return RunServer(*args); };
};

velde::app::CommandRegistrar server_command{"server", "Run the reference game server", SetupServer};

}  // namespace
