/*
 * Turns key text or key files into OpenSSL key handles, then decrypts with the private one and
 * encrypts with the public one. Text passes through DecodeBase64Key and a DER parser, files
 * through OpenSSL's own decoder, and both routes end in the same two handles, which the service
 * owns until its destructor. Decrypt and Encrypt each build a fresh context, set the padding on it
 * and drop it on return. Failures surface as CryptoError, except that DecodeBase64Key returns
 * false.
 */
#include "framework/network/rsa_crypto_service.h"

#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>

namespace Framework {

namespace {

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// Must follow the init call, because the padding belongs to the operation chosen there.
void SetPkcs1Padding(EVP_PKEY_CTX* ctx, bool decrypting) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) <= 0) throw CryptoError("RSA padding setup failed");
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // Newer OpenSSL answers a bad block with random bytes; a bad block must fail here.
    if (decrypting) {
        // The parameter array only points at this variable, so it has to live until the set call
        // returns.
        unsigned int off = 0;
        OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &off),
                               OSSL_PARAM_construct_end()};
        EVP_PKEY_CTX_set_params(ctx, params);
    }
#else
    (void)decrypting;
#endif
}

// Gives the 6-bit value of a base64 character: 'A' is 0, 'a' 26, '0' 52. The rest, '=' included,
// yields -1, so the caller takes out padding and white space first.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

EVP_PKEY* ParsePrivateKey(const std::vector<uint8_t>& der) {
    // The PKCS#1 header: SEQUENCE with a long-form length, then INTEGER version 0.
    size_t pos = 0;
    if (der.size() < 2 || der[0] != 0x30 || (der[1] != 0x81 && der[1] != 0x82))
        throw CryptoError("Unexpected value read binr.ReadUInt16()");
    // 0x81 announces one length byte and 0x82 two, so in 30 82 xx xx 02 01 00 the version's
    // INTEGER starts at offset 4.
    pos = der[1] == 0x81 ? 3 : 4;
    if (der.size() < pos + 3 || der[pos] != 0x02 || der[pos + 1] != 0x01) throw CryptoError("Unexpected version");
    if (der[pos + 2] != 0x00) throw CryptoError("Unexpected value read binr.ReadByte()");
    // The parser advances the pointer it is given, hence a local one. The returned key belongs to
    // the caller.
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
    if (!key) throw CryptoError("Invalid RSA private key");
    return key;
}

EVP_PKEY* ParsePublicKey(const std::vector<uint8_t>& der) {
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
    if (!key) throw CryptoError("Invalid RSA public key");
    // Keys of other algorithms, such as EC, parse here as well, so the type is checked; nobody
    // owns the handle yet, so it is freed before the throw.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        throw CryptoError("The public key is not an rsaEncryption key");
    }
    return key;
}

// The selection asks for a key pair or a public key. Format and structure stay null, which lets
// the decoder try those it knows; it fills the key during the decoding call.
EVP_PKEY* DecodeKeyFile(const std::vector<uint8_t>& file, int selection) {
    EVP_PKEY* key = nullptr;
    OSSL_DECODER_CTX* ctx =
        OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, "RSA", selection, nullptr, nullptr);
    if (!ctx) throw CryptoError("RSA key decoder unavailable");
    const unsigned char* data = file.data();
    size_t length = file.size();
    int ok = OSSL_DECODER_from_data(ctx, &data, &length);
    OSSL_DECODER_CTX_free(ctx);
    if (!ok || !key) {
        EVP_PKEY_free(key);
        throw CryptoError("Invalid RSA key file");
    }
    return key;
}

}  // namespace

bool DecodeBase64Key(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t accumulator = 0;
    int bits = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int v = Base64Value(c);
        if (v < 0 || padding > 0) return false;
        // At most 6 bits are pending before a step, so what runs off the top is already written.
        // "TWFu" gives 19, 22, 5, 46 and comes out as 4D 61 6E.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(accumulator >> bits));
        }
    }
    // One leftover character leaves 6 bits, too few for a byte, and fails; two leave 4 and three
    // leave 2, which are dropped.
    return padding <= 2 && bits < 6;
}

RSACryptoService::RSACryptoService(std::string_view privateKey, std::string_view publicKey) {
    std::vector<uint8_t> der;
    if (!privateKey.empty()) {
        if (!DecodeBase64Key(privateKey, der)) throw CryptoError("RSA private key is not base64");
        _privateKeyRsaProvider = ParsePrivateKey(der);
    }
    if (!publicKey.empty()) {
        // The destructor does not run when a constructor throws, so the private key parsed above
        // is released by hand.
        try {
            if (!DecodeBase64Key(publicKey, der)) throw CryptoError("RSA public key is not base64");
            _publicKeyRsaProvider = ParsePublicKey(der);
        } catch (...) {
            EVP_PKEY_free(_privateKeyRsaProvider);
            throw;
        }
    }
}

RSACryptoService::~RSACryptoService() {
    EVP_PKEY_free(_privateKeyRsaProvider);
    EVP_PKEY_free(_publicKeyRsaProvider);
}

std::unique_ptr<RSACryptoService> RSACryptoService::FromKeyFiles(const std::vector<uint8_t>& privateKeyFile,
                                                                 const std::vector<uint8_t>& publicKeyFile) {
    // The service holds each key once decoded, so a failure on the second file releases the first
    // through the destructor.
    std::unique_ptr<RSACryptoService> service(new RSACryptoService());
    if (!privateKeyFile.empty()) service->_privateKeyRsaProvider = DecodeKeyFile(privateKeyFile, EVP_PKEY_KEYPAIR);
    if (!publicKeyFile.empty()) service->_publicKeyRsaProvider = DecodeKeyFile(publicKeyFile, EVP_PKEY_PUBLIC_KEY);
    return service;
}

std::vector<uint8_t> RSACryptoService::Decrypt(const uint8_t* cipherText, size_t size) const {
    if (!_privateKeyRsaProvider) throw CryptoError("_privateKeyRsaProvider is null");
    PkeyCtx ctx(EVP_PKEY_CTX_new(_privateKeyRsaProvider, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0) throw CryptoError("RSA decrypt setup failed");
    SetPkcs1Padding(ctx.get(), true);
    size_t outLength = 0;
    // With a null output this only reports the room needed, 256 bytes for a 2048-bit key. The
    // second call sets the true length, to which the vector is cut.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLength, cipherText, size) <= 0)
        throw CryptoError("RSA decrypt failed");
    std::vector<uint8_t> out(outLength);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLength, cipherText, size) <= 0)
        throw CryptoError("RSA decrypt failed");
    out.resize(outLength);
    return out;
}

// The padding takes at least 11 bytes, so a 2048-bit key accepts up to 245 bytes of data. It is
// random, so equal data gives different blocks.
std::vector<uint8_t> RSACryptoService::Encrypt(const uint8_t* data, size_t size) const {
    if (!_publicKeyRsaProvider) throw CryptoError("_publicKeyRsaProvider is null");
    PkeyCtx ctx(EVP_PKEY_CTX_new(_publicKeyRsaProvider, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0) throw CryptoError("RSA encrypt setup failed");
    SetPkcs1Padding(ctx.get(), false);
    size_t outLength = 0;
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, data, size) <= 0) throw CryptoError("RSA encrypt failed");
    std::vector<uint8_t> out(outLength);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLength, data, size) <= 0)
        throw CryptoError("RSA encrypt failed");
    out.resize(outLength);
    return out;
}

}  // namespace Framework
