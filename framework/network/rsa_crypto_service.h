#pragma once
// RSA with PKCS#1 v1.5 encryption padding for the session handshake. Keys are base64 text
// (line breaks allowed) of DER: the private key a PKCS#1 RSAPrivateKey, the public key an
// X.509 SubjectPublicKeyInfo with the rsaEncryption algorithm. Key material is never logged.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace Framework {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RSACryptoService {
public:
    // Builds each engine only when its text is not empty; malformed text throws CryptoError.
    RSACryptoService(std::string_view privateKey, std::string_view publicKey);
    ~RSACryptoService();
    RSACryptoService(const RSACryptoService&) = delete;
    RSACryptoService& operator=(const RSACryptoService&) = delete;

    // Both throw CryptoError: without the key, or when the block does not decrypt.
    std::vector<uint8_t> Decrypt(const uint8_t* cipherText, size_t size) const;
    std::vector<uint8_t> Encrypt(const uint8_t* data, size_t size) const;

    bool hasPrivateKey() const { return _privateKeyRsaProvider != nullptr; }
    bool hasPublicKey() const { return _publicKeyRsaProvider != nullptr; }

    // Key files for tools: PEM (any RSA private or public key form) or DER as above.
    static std::unique_ptr<RSACryptoService> FromKeyFiles(const std::vector<uint8_t>& privateKeyFile,
                                                          const std::vector<uint8_t>& publicKeyFile);

private:
    RSACryptoService() = default;

    EVP_PKEY* _privateKeyRsaProvider = nullptr;
    EVP_PKEY* _publicKeyRsaProvider = nullptr;
};

// Decodes base64, skipping white space (CR LF line breaks included); false when malformed.
bool DecodeBase64Key(std::string_view text, std::vector<uint8_t>& out);

}  // namespace Framework
