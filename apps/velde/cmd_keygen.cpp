// velde keygen DIR: writes the publisher's key pair for signed updates and prints the public
// key in the form the client's setting "hotupdate.publicKey" takes.

#include <cstdio>

#include "apps/velde/command.h"
#include "tools/keygen/update_keys.h"

namespace {

velde::app::CommandSetup SetupKeygen = [](CLI::App& cmd) -> velde::app::CommandAction {
    auto dir = std::make_shared<std::string>();
    cmd.add_option("DIR", *dir, "Directory for the key pair (an existing private key is never replaced)")->required();
    return [=] {
        auto publicKey = velde::keygen::WriteKeyPair(*dir);
        if (!publicKey) {
            std::fprintf(stderr, "velde keygen: failed\n");
            return 1;
        }
        std::printf("private key: %s/%s (keep it secret; velde publish --sign-key)\n", dir->c_str(),
                    std::string(velde::keygen::kPrivateKeyFile).c_str());
        std::printf("public key:  %s/%s\n", dir->c_str(), std::string(velde::keygen::kPublicKeyFile).c_str());
        std::printf("hotupdate.publicKey: %s\n", publicKey->c_str());
        return 0;
    };
};

velde::app::CommandRegistrar keygen_command{"keygen", "Make a key pair for signed updates", SetupKeygen};

}  // namespace
