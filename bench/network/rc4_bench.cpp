// RC4 keystream throughput: the socket's own cipher against OpenSSL's RC4 (from its legacy
// provider), both keyed with 4 bytes and run over the same 64 KiB buffer.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

#include "framework/network/rc4.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

void BM_RC4_Socket(benchmark::State& bench) {
    Framework::RC4 rc4;
    rc4.rc4_key = 0x1A2B3C4D;
    rc4.CreateContext();
    std::vector<uint8_t> buffer(kBufferSize, 0x5A);
    for (auto _ : bench) {
        rc4.RC4_Transform(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * kBufferSize));
}

void BM_RC4_OpenSSL(benchmark::State& bench) {
    // Loading one provider explicitly turns off the implicit default one, so both are loaded,
    // and kept for the process: the other benchmarks need the default provider's RSA.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    benchmark::DoNotOptimize(deflt);
    EVP_CIPHER* cipher = legacy ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
    EVP_CIPHER_CTX* ctx = cipher ? EVP_CIPHER_CTX_new() : nullptr;
    const uint8_t key[4] = {0x4D, 0x3C, 0x2B, 0x1A};
    if (!ctx || EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, 4) != 1 || EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr) != 1) {
        bench.SkipWithError("OpenSSL's legacy provider with RC4 is not available");
    } else {
        std::vector<uint8_t> buffer(kBufferSize, 0x5A);
        for (auto _ : bench) {
            int length = 0;
            EVP_EncryptUpdate(ctx, buffer.data(), &length, buffer.data(), static_cast<int>(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
        bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * kBufferSize));
    }
    if (ctx) EVP_CIPHER_CTX_free(ctx);
    if (cipher) EVP_CIPHER_free(cipher);
}

BENCHMARK(BM_RC4_Socket);
BENCHMARK(BM_RC4_OpenSSL);

}  // namespace
