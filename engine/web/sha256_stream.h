#pragma once
// SHA-256 of bytes as they go by, for handlers that check a download against its expected
// content while storing it.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velde::web_detail {

struct Sha256Stream {
    Sha256Stream() { Reset(); }
    ~Sha256Stream() {
        if (context) EVP_MD_CTX_free(context);
    }
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void Reset() {
        if (!context) context = EVP_MD_CTX_new();
        if (context) EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        bytes = 0;
    }
    void Update(const void* data, size_t size) {
        if (context) EVP_DigestUpdate(context, data, size);
        bytes += size;
    }
    // 64 lower-case hexadecimal digits ("" when no digest could be made); starts over.
    std::string Finish() {
        std::string text;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (context && EVP_DigestFinal_ex(context, digest, &length) == 1) {
            static constexpr char kDigits[] = "0123456789abcdef";
            text.resize(length * 2);
            for (unsigned int i = 0; i < length; ++i) {
                text[2 * i] = kDigits[digest[i] >> 4];
                text[2 * i + 1] = kDigits[digest[i] & 15];
            }
        }
        uint64_t counted = bytes;
        Reset();
        bytes = counted;
        return text;
    }

    EVP_MD_CTX* context = nullptr;
    uint64_t bytes = 0;  // hashed since the last Reset
};

}  // namespace velde::web_detail
