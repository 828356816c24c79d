/*
 * Checks the stream cipher three ways: against published vectors, against itself when a buffer is
 * cut into pieces, and against OpenSSL on random data. An RC4 object gets its key either as bytes
 * passed to CreateContext or as an int in rc4_key, which must be set before the CreateContext
 * without arguments. After that the object carries the keystream position from call to call, so a
 * test that needs the stream from its start builds a fresh object.
 */
#include "framework/network/rc4.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Framework {
namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Two digits make one byte, so "1021" gives 0x10, 0x21; a lone last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

int32_t KeyOf(const uint8_t bytes[4]) {
    // The top byte is widened to unsigned before its shift, since a byte of 0x80 or more moved up
    // 24 bits does not fit a signed int. The bytes 'W', 'i', 'k', 'i' (57 69 6B 69 in hex) give
    // 0x696B6957.
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

TEST(RC4, MatchesPublishedVectors) {
    struct Vector {
        std::string key, plain, cipherHex;
    };
    const std::vector<Vector> vectors = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& v : vectors) {
        RC4 rc4;
        rc4.CreateContext(reinterpret_cast<const uint8_t*>(v.key.data()), v.key.size());
        std::vector<uint8_t> data(v.plain.begin(), v.plain.end());
        rc4.RC4_Transform(data.data(), data.size());
        EXPECT_EQ(data, Hex(v.cipherHex)) << v.key;
    }
    // RFC 6229, 40-bit key 0x0102030405, keystream offset 0.
    const uint8_t key40[] = {1, 2, 3, 4, 5};
    RC4 rc4;
    rc4.CreateContext(key40, 5);
    // Zeros XORed with the keystream leave the keystream itself, which is what the expected bytes
    // list.
    std::vector<uint8_t> stream(16, 0);
    rc4.RC4_Transform(stream.data(), stream.size());
    EXPECT_EQ(stream, Hex("b2396305f03dc027ccc3524a0a1118a8"));
}

TEST(RC4, FourByteKeyIsTheIntInLittleEndianOrder) {
    // "Wiki" as it arrives in the key block: the int32 key is read low byte first.
    const uint8_t wiki[4] = {'W', 'i', 'k', 'i'};
    RC4 rc4;
    rc4.rc4_key = KeyOf(wiki);
    rc4.CreateContext();
    std::vector<uint8_t> data = {'p', 'e', 'd', 'i', 'a'};
    rc4.RC4_Transform(data.data(), data.size());
    EXPECT_EQ(data, Hex("1021bf0420"));
}

TEST(RC4, SplitTransformsContinueOneKeystream) {
    RC4 whole, split, seeds;
    whole.rc4_key = split.rc4_key = seeds.rc4_key = 0x12345678;
    whole.CreateContext();
    split.CreateContext();
    seeds.CreateContext();
    std::vector<uint8_t> a(8, 0x5A), b = a;
    whole.RC4_Transform(a.data(), 8);
    split.RC4_Transform(b.data(), 3);
    split.RC4_Transform(b.data() + 3, 5);
    EXPECT_EQ(a, b);
    // GetNextSeed hands out one keystream byte per call, so a third object keyed alike must
    // reproduce by hand what the transform did to each 0x5A.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t>(0x5A ^ seeds.GetNextSeed()), a[i]);
}

TEST(RC4, MatchesOpenSslRc4) {
    // Loaded for the rest of the process: once a provider is loaded explicitly the
    // implicit default is gone, so unloading these would leave the later RSA work without one.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
    ASSERT_NE(deflt, nullptr);
    EVP_CIPHER* cipher = legacy ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
    if (!cipher) GTEST_SKIP() << "OpenSSL legacy provider with RC4 is not available";
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        uint8_t key[4];
        for (auto& b : key) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> plain(1 + rng() % 5000);
        for (auto& b : plain) b = static_cast<uint8_t>(rng());

        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // The cipher is chosen first without a key because RC4 defaults to 16 key bytes; the
        // length has to be 4 before the second init reads the key.
        ASSERT_EQ(EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr), 1);
        ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, 4), 1);
        ASSERT_EQ(EVP_EncryptInit_ex2(ctx, nullptr, key, nullptr, nullptr), 1);
        std::vector<uint8_t> expected(plain.size());
        int outLength = 0;
        ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &outLength, plain.data(), static_cast<int>(plain.size())), 1);
        EVP_CIPHER_CTX_free(ctx);

        RC4 rc4;
        rc4.rc4_key = KeyOf(key);
        rc4.CreateContext();
        std::vector<uint8_t> ours = plain;
        // Uneven pieces: the keystream must carry over between calls. Odd rounds encipher
        // from the plain text into another buffer, as a send into the output buffer does.
        size_t done = 0;
        while (done < ours.size()) {
            // A piece is 1 to 700 bytes, cut to what is left, so the loop always advances and
            // stops exactly at the end.
            size_t piece = std::min<size_t>(ours.size() - done, 1 + rng() % 700);
            if (round % 2)
                rc4.RC4_Transform(plain.data() + done, ours.data() + done, piece);
            else
                rc4.RC4_Transform(ours.data() + done, piece);
            done += piece;
        }
        EXPECT_EQ(ours, expected) << "round " << round;
    }
    EVP_CIPHER_free(cipher);
}

}  // namespace
}  // namespace Framework
