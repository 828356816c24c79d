/*
 * Runs the game server in the foreground until SIGINT or SIGTERM arrives. The files named on the
 * command line are read and checked first, each with an error that names the file and its option,
 * and only then are their contents moved into GameServerOptions. The main thread blocks the stop
 * signals, starts the server, prints the port and sleeps in sigwait, then stops the server.
 * Failures give exit code 1, and a requested stop gives 0.
 */
#include "apps/velde/command.h"

#include "engine/core/log.h"
#include "framework/network/network_protocol_base.h"
#include "framework/network/rsa_crypto_service.h"
#include "tools/server/game_server.h"

#include <pthread.h>
#include <signal.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using velde::Log;

// The file's bytes; null (after one error line naming the file and its option) when it
// cannot be read or holds nothing.
std::optional<std::vector<uint8_t>> ReadInput(const std::string& path, const char* option, const char* what) {
    std::error_code ec;
    std::ifstream in;
    // A directory is ruled out first because on some platforms it opens as a stream and fails only
    // when read. The stream then stays closed and falls into the same error as a file that cannot
    // be opened.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open() || !in) {
        Log::Error("velde server: cannot read the {0} file {1} ({2})", what, path, option);
        return std::nullopt;
    }
    // Stream buffer iterators copy the raw bytes without skipping whitespace, which matters for
    // binary DER keys.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // all_of is true for an empty range, so a file of zero bytes is refused along with one that
    // holds only whitespace.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t c) { return std::isspace(c); })) {
        Log::Error("velde server: the {0} file {1} is empty ({2})", what, path, option);
        return std::nullopt;
    }
    return bytes;
}

// Decodes one key file alone, so a bad key is reported with its own file name.
bool CheckKeyFile(const std::vector<uint8_t>& bytes, bool isPrivate, const std::string& path, const char* option) {
    // The other key is passed as empty, so an exception can only concern this file. The decoded
    // result is thrown away, and RunServer passes on the raw bytes.
    try {
        if (isPrivate)
            Framework::RSACryptoService::FromKeyFiles(bytes, {});
        else
            Framework::RSACryptoService::FromKeyFiles({}, bytes);
        return true;
    } catch (const std::exception& e) {
        Log::Error("velde server: {0} ({1}) is not an RSA {2} key in PEM or DER: {3}", path, option,
                   isPrivate ? "private" : "public", e.what());
        return false;
    }
}

// The initial values are the defaults of the options bound to them, and capture_default_str shows
// several in the help. The address keeps the server on the local machine unless --bind says
// otherwise, and the packet limit comes to 16777216 bytes.
struct ServerArgs {
    int port = 0;
    std::string bind = "127.0.0.1";
    std::string schema;
    std::string scripts;
    std::string privateKey;
    std::string publicKey;
    int32_t maxPacketSize = 16 * 1024 * 1024;
    double handshakeTimeout = 30;
};

// Checks the inputs in a fixed order and returns at the first bad one, so one error is reported
// per attempt and no server exists until all of them have passed.
int RunServer(const ServerArgs& args) {
    auto schema = ReadInput(args.schema, "--schema", "schema");
    if (!schema) return 1;
    auto privateKey = ReadInput(args.privateKey, "--private-key", "private key");
    // The null test must come first, since the right side dereferences the optional.
    if (!privateKey || !CheckKeyFile(*privateKey, true, args.privateKey, "--private-key")) return 1;
    auto publicKey = ReadInput(args.publicKey, "--public-key", "public key");
    if (!publicKey || !CheckKeyFile(*publicKey, false, args.publicKey, "--public-key")) return 1;
    std::error_code ec;
    // An empty scripts path is valid and means no scripts, so only a given path has to be a
    // directory.
    if (!args.scripts.empty() && !std::filesystem::is_directory(args.scripts, ec)) {
        Log::Error("velde server: the scripts directory {0} does not exist (--scripts)", args.scripts);
        return 1;
    }
    velde::tools::GameServerOptions options;
    options.bindAddress = args.bind;
    options.port = args.port;
    options.schemaText.assign(schema->begin(), schema->end());
    options.scriptsDir = args.scripts;
    // Moves the key bytes out of the local, which must not be read after this point.
    options.privateKeyFile = std::move(*privateKey);
    options.publicKeyFile = std::move(*publicKey);
    options.maxPacketSize = args.maxPacketSize;
    options.handshakeTimeoutSeconds = args.handshakeTimeout;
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
    // Must happen before the server is created, because a new thread inherits the signal mask of
    // the one that starts it. Blocking also keeps a signal pending until sigwait collects it;
    // otherwise its default action would end the process without Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        velde::tools::GameServer server(std::move(options));
        int port = server.Start();
        // One line for scripts that start the server on port 0 and read the port back.
        std::printf("port=%d\n", port);
        // Output to a pipe is buffered, and this thread is about to sleep. Without the flush a
        // script waiting for the port would not see the line until the server ended.
        std::fflush(stdout);
        int signal = 0;
        // Sleeps until either signal arrives. Which one it was makes no difference, so the number
        // is not used.
        sigwait(&stopSignals, &signal);
        server.Stop();
    } catch (const Framework::SchemaError& e) {
        // Handled apart from other exceptions so that the message can name the schema file.
        Log::Error("velde server: the schema file {0} is not usable: {1}", args.schema, e.what());
        return 1;
    } catch (const std::exception& e) {
        Log::Error("velde server: {0}", e.what());
        return 1;
    }
    return 0;
}

// The shared ServerArgs outlives this function because the returned action holds it, and parsing
// fills it in between.
velde::app::CommandSetup SetupServer = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto args = std::make_shared<ServerArgs>();
    cmd.add_option("--port", args->port, "TCP port to listen on; 0 picks a free one (printed as port=N)")
        ->capture_default_str();
    cmd.add_option("--bind", args->bind, "Address to listen on")->capture_default_str();
    cmd.add_option("--schema", args->schema,
                   "Protocol schema text file, the one the client loads; it must define at least one "
                   "function with an id")
        ->required();
    cmd.add_option("--scripts", args->scripts,
                   "Directory of Lua handler scripts: every *.lua in it runs at start, in name order. "
                   "Without it, a call is echoed back as the matching rpc_client function");
    cmd.add_option("--private-key", args->privateKey,
                   "File with the server's RSA private key, PEM or DER; its public half is the client's "
                   "rsaPublicKey setting")
        ->required();
    cmd.add_option("--public-key", args->publicKey,
                   "File with the client's RSA public key, PEM or DER; the public half of the client's "
                   "rsaPrivateKey setting")
        ->required();
    // The upper bound is 1073741824, which still fits the int32_t behind the option. A value
    // outside the range is refused while parsing, before RunServer is called.
    cmd.add_option("--max-packet-size", args->maxPacketSize,
                   "Largest packet body taken or sent in traffic, in bytes (handshake packets have "
                   "their fixed sizes)")
        ->capture_default_str()
        ->check(CLI::Range(1, 1 << 30));
    // Zero and negative values are refused, so there is no setting here that turns the timeout
    // off.
    cmd.add_option("--handshake-timeout", args->handshakeTimeout,
                   "Seconds a connection may stay in the handshake before it is closed")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    return [args] { return RunServer(*args); };
};

velde::app::CommandRegistrar server_command{"server", "Run the reference game server", SetupServer};

}  // namespace
