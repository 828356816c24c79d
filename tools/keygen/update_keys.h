#pragma once
// The publisher's key pair for signed updates: Ed25519, kept in PEM files.
//
//   DIR/update_private.pem      the private key (PKCS#8), readable by its owner only; for
//                               `velde publish --sign-key`
//   DIR/update_public.pem       the public key (SubjectPublicKeyInfo)
//   DIR/update_public_key.txt   the public key as the client's setting "hotupdate.publicKey"
//                               takes it: base64 of the 32 raw key bytes

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velde::keygen {

inline constexpr std::string_view kPrivateKeyFile = "update_private.pem";
inline constexpr std::string_view kPublicKeyFile = "update_public.pem";
inline constexpr std::string_view kPublicKeySettingFile = "update_public_key.txt";

// A private key for signing manifests.
class SigningKey {
public:
    // A fresh random key.
    static std::optional<SigningKey> Generate();
    // From a PEM file; nullopt with the reason in *error (no key material is ever quoted).
    static std::optional<SigningKey> Load(const std::filesystem::path& pemFile, std::string* error = nullptr);

    // Base64 of the 64-byte Ed25519 signature of message.
    std::string Sign(std::string_view message) const;
    // Base64 of the 32 raw public key bytes (the client's "hotupdate.publicKey").
    std::string PublicKeyBase64() const;
    std::string PrivatePem() const;
    std::string PublicPem() const;

private:
    std::shared_ptr<void> key_;  // EVP_PKEY
};

// Writes a new pair into dir (made when missing); refuses, after a log line, when dir already
// holds a private key. The public key in base64, or nullopt after a log line.
std::optional<std::string> WriteKeyPair(const std::filesystem::path& dir);

}  // namespace velde::keygen
