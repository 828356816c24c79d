/*
 * Computes MD5 digests through OpenSSL's EVP interface, for a buffer in memory or a file read in
 * chunks. Both public functions create a context, feed it and pass it to one finishing step that
 * writes the hex text.
 */
#include "framework/base/md5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Framework {

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// The owning pointer frees the context on every way out, including a throw while a file is being
// read.
Digest NewMd5() {
    Digest ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest unavailable");
    return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::runtime_error("MD5 digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    // Each byte gives two digits, high half first: 0xAF becomes "af".
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace

std::string Md5Hex(std::string_view data) {
    Digest ctx = NewMd5();
    EVP_DigestUpdate(ctx.get(), data.data(), data.size());
    return Finish(ctx.get());
}

std::string Md5HexOfFile(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) throw std::runtime_error(filePath + ": " + std::strerror(errno));
    Digest ctx = NewMd5();
    std::vector<char> buffer(256 * 1024);
    // The last read usually comes up short and sets the fail state, yet gcount still reports its
    // bytes. A file of 600000 bytes arrives as 262144, 262144 and 75712.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0) EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got));
    }
    // Reaching the end also sets failbit, so only badbit can tell a real read error.
    if (in.bad()) throw std::runtime_error(filePath + ": read error");
    return Finish(ctx.get());
}

}  // namespace Framework
