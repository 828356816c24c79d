#pragma once
// SHA-256 of bytes as they go by, for handlers that check a download against its expected
// content while storing it. Nothing is set up until the first byte (or Finish), so a stream made
// on the main thread for work on the file workers costs the main thread no digest set-up.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace velde::web_detail {

struct Sha256Stream {
    Sha256Stream() = default;
    ~Sha256Stream() {
        if (context) EVP_MD_CTX_free(context);
    }
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    // Starts over with no bytes.
    void Reset() {
        started = false;
        bytes = 0;
    }
    void Update(const void* data, size_t size) {
        if (Start()) EVP_DigestUpdate(context, data, size);
        bytes += size;
    }
    // 64 lower-case hexadecimal digits of the bytes since Reset ("" when no digest could be
    // made). The next Update starts a new digest; bytes keeps its count until Reset.
    std::string Finish() {
        std::string text;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (Start() && EVP_DigestFinal_ex(context, digest, &length) == 1) {
            static constexpr char kDigits[] = "0123456789abcdef";
            text.resize(length * 2);
            for (unsigned int i = 0; i < length; ++i) {
                text[2 * i] = kDigits[digest[i] >> 4];
                text[2 * i + 1] = kDigits[digest[i] & 15];
            }
        }
        started = false;
        return text;
    }

    EVP_MD_CTX* context = nullptr;
    bool started = false;
    uint64_t bytes = 0;  // hashed since the last Reset

private:
    // Fetched once: a digest named on every start would be looked up among the providers again.
    static const EVP_MD* Algorithm() {
        static const EVP_MD* md = [] {
            const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
            return fetched ? fetched : EVP_sha256();
        }();
        return md;
    }
    bool Start() {
        if (started) return true;
        if (!context) context = EVP_MD_CTX_new();
        started = context && EVP_DigestInit_ex(context, Algorithm(), nullptr) == 1;
        return started;
    }
};

}  // namespace velde::web_detail
