/*
 * Makes, loads and uses an Ed25519 key pair through OpenSSL's EVP interface. WriteKeyPair
 * generates a key, exports it as PEM and base64 text and puts three files in a folder; Load reads
 * a private key back so that Sign can use it. The EVP_PKEY lives behind a shared pointer made by
 * Own, so copies of a SigningKey share one key and the last of them frees it. Failures come back
 * as nullopt or an empty string, which callers have to test.
 */
#include "tools/keygen/update_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "framework/base/base64.h"
#include "framework/hotupdate/update_manifest.h"

namespace velde::keygen {

namespace {

EVP_PKEY* Key(const std::shared_ptr<void>& key) { return static_cast<EVP_PKEY*>(key.get()); }

// The deleter is stored with the pointer, so the key is freed correctly although the pointer's
// type is void.
std::shared_ptr<void> Own(EVP_PKEY* key) {
    return std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
}

// Takes over bio and frees it. The data pointer belongs to the bio, so the text is copied out
// before BIO_free.
std::string FromBio(BIO* bio) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(bio);
    return text;
}

// Written beside the target with the given mode, then renamed over it.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode) {
    std::string temp = path.string() + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        Log::Error("keygen: cannot write {0}: {1}", temp, std::strerror(errno));
        return false;
    }
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The call stands before "&& ok" so that it runs even after a failed write: close must release
    // the descriptor either way. Syncing before the rename keeps a crash from leaving the target
    // name on contents that had not reached the disk.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        Log::Error("keygen: cannot write {0}: {1}", path.string(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<SigningKey> SigningKey::Generate() {
    EVP_PKEY* key = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        return std::nullopt;
    SigningKey result;
    result.key_ = Own(key);
    return result;
}

std::optional<SigningKey> SigningKey::Load(const std::filesystem::path& pemFile, std::string* error) {
    auto fail = [&](std::string reason) -> std::optional<SigningKey> {
        if (error) *error = std::move(reason);
        return std::nullopt;
    };
    FILE* file = std::fopen(pemFile.c_str(), "rb");
    if (!file) return fail(pemFile.string() + " cannot be read: " + std::strerror(errno));
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!key) return fail(pemFile.string() + " holds no private key in PEM");
    // Owned before the type check, so a key of another kind is freed on that return.
    auto owned = Own(key);
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) return fail(pemFile.string() + " is not an Ed25519 private key");
    SigningKey result;
    result.key_ = std::move(owned);
    return result;
}

// Ed25519 does its own hashing, so no digest is named and the message goes through in one
// EVP_DigestSign call. length enters as the buffer's capacity and leaves as the bytes written.
// Empty on failure.
std::string SigningKey::Sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::vector<unsigned char> signature(64);
    size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, Key(key_)) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        return {};
    return Framework::Base64Encode(signature.data(), length);
}

std::string SigningKey::PublicKeyBase64() const {
    unsigned char raw[64];
    size_t length = sizeof(raw);
    if (EVP_PKEY_get_raw_public_key(Key(key_), raw, &length) != 1) return {};
    return Framework::Base64Encode(raw, length);
}

std::string SigningKey::PrivatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, Key(key_), nullptr, nullptr, 0, nullptr, nullptr);
    return FromBio(bio);
}

std::string SigningKey::PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, Key(key_));
    return FromBio(bio);
}

std::optional<std::string> WriteKeyPair(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto privatePath = dir / std::string(kPrivateKeyFile);
    // Without this test the rename in WriteFile would silently replace the old private key.
    if (std::filesystem::exists(privatePath, ec)) {
        Log::Error("keygen: {0} exists already; a new pair would lock out every client holding its public key",
                   privatePath.string());
        return std::nullopt;
    }
    auto key = SigningKey::Generate();
    if (!key) {
        Log::Error("keygen: no Ed25519 key could be made");
        return std::nullopt;
    }
    std::string publicKey = key->PublicKeyBase64();
    // The || chain stops at the first failure, which WriteFile has logged already. The setting
    // file gets a trailing newline that the returned key lacks.
    if (!WriteFile(privatePath, key->PrivatePem(), 0600) ||
        !WriteFile(dir / std::string(kPublicKeyFile), key->PublicPem(), 0644) ||
        !WriteFile(dir / std::string(kPublicKeySettingFile), publicKey + "\n", 0644))
        return std::nullopt;
    return publicKey;
}

}  // namespace velde::keygen
