/*
 * Exercises the RSA service, which encrypts with the peer's public key and decrypts with its own
 * private key. Compatibility is shown by letting the openssl command line do one side of a round
 * trip while the service does the other, with files in a temporary directory between them. The
 * remaining tests feed the constructor and FromKeyFiles keys in several forms and pin the errors
 * for missing, malformed or swapped keys.
 */
#include "framework/network/rsa_crypto_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/network/test_keys.h"
#include "tests/support/temp_dir.h"

namespace Framework {
namespace {

using velde::test::RunCommand;
using velde::test::TempDir;
using velde::test::TestKeys;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(RSACryptoService, DecryptsBlocksMadeByOpenssl) {
    const auto& keys = TestKeys();
    TempDir dir;
    // The length is given so the text is taken as 9 bytes: the 7 of "verify!" plus 0x01 and 0xFE,
    // which check that binary data passes unchanged.
    auto plain = dir.Write("plain", std::string("verify!\x01\xfe", 9));
    auto block = dir / "block";
    ASSERT_TRUE(RunCommand("openssl pkeyutl -encrypt -pkeyopt rsa_padding_mode:pkcs1 -pubin -inkey " + keys.clientPublicPem +
                    " -in " + plain.string() + " -out " + block.string()));
    RSACryptoService rsa(keys.clientPrivateKeyText, keys.serverPublicKeyText);
    std::string cipher = velde::test::ReadFile(block);
    // A PKCS#1 block is as long as the key's modulus: 128 bytes for 1024 bits.
    ASSERT_EQ(cipher.size(), 128u);
    auto decrypted = rsa.Decrypt(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size());
    EXPECT_EQ(Text(decrypted), std::string("verify!\x01\xfe", 9));
}

TEST(RSACryptoService, EncryptsBlocksOpensslDecrypts) {
    const auto& keys = TestKeys();
    RSACryptoService rsa(keys.clientPrivateKeyText, keys.serverPublicKeyText);
    // The leading zero byte must survive, so the data has to be handled by length and not as a
    // terminated string.
    const std::vector<uint8_t> data = {0, 1, 2, 254, 3, 4, 5, 6};
    auto block = rsa.Encrypt(data.data(), data.size());
    ASSERT_EQ(block.size(), 128u);
    TempDir dir;
    auto in = dir.Write("block", Text(block));
    auto out = dir / "plain";
    ASSERT_TRUE(RunCommand("openssl pkeyutl -decrypt -pkeyopt rsa_padding_mode:pkcs1 -inkey " + keys.serverPrivatePem +
                    " -in " + in.string() + " -out " + out.string()));
    EXPECT_EQ(velde::test::ReadFile(out), Text(data));
    // PKCS#1 v1.5 padding is random: the same data gives different blocks.
    EXPECT_NE(rsa.Encrypt(data.data(), data.size()), block);
}

TEST(RSACryptoService, KeyTextsWithOrWithoutLineBreaks) {
    const auto& keys = TestKeys();
    std::string flatPrivate, flatPublic;
    for (char c : keys.clientPrivateKeyText)
        if (c != '\r' && c != '\n') flatPrivate += c;
    for (char c : keys.serverPublicKeyText)
        if (c != '\r' && c != '\n') flatPublic += c;
    // Three full lines of 64, a last one of 24 and three two-byte breaks: 192 + 24 + 6 = 222.
    EXPECT_EQ(keys.serverPublicKeyText.size(), 222u);  // 4 lines joined by CR LF
    EXPECT_EQ(keys.clientPrivateKeyText.find("\r\n"), 64u);
    RSACryptoService flat(flatPrivate, flatPublic);
    RSACryptoService lines(keys.clientPrivateKeyText, keys.serverPublicKeyText);
    EXPECT_TRUE(flat.hasPrivateKey() && flat.hasPublicKey());
    // The temporary vector lives until the end of the full expression, so the pointer is valid
    // during the call.
    auto block = lines.Encrypt(Bytes("x").data(), 1);
    EXPECT_EQ(block.size(), 128u);
}

TEST(RSACryptoService, MissingKeysAndBadBlocksThrow) {
    const auto& keys = TestKeys();
    RSACryptoService none("", "");
    EXPECT_FALSE(none.hasPrivateKey());
    uint8_t byte = 1;
    // The message is checked word for word, which EXPECT_THROW cannot do; FAIL leaves the test if
    // nothing is thrown.
    try {
        none.Decrypt(&byte, 1);
        FAIL();
    } catch (const CryptoError& e) {
        EXPECT_STREQ(e.what(), "_privateKeyRsaProvider is null");
    }
    try {
        none.Encrypt(&byte, 1);
        FAIL();
    } catch (const CryptoError& e) {
        EXPECT_STREQ(e.what(), "_publicKeyRsaProvider is null");
    }
    RSACryptoService rsa(keys.clientPrivateKeyText, "");
    // Full block length, so the refusal comes from the content and not from the size.
    std::vector<uint8_t> garbage(128, 0x42);
    EXPECT_THROW(rsa.Decrypt(garbage.data(), garbage.size()), CryptoError);
    // A block for another key does not decrypt either.
    RSACryptoService other(TestKeys('b').clientPrivateKeyText, "");
    RSACryptoService encryptForA("", velde::test::Base64Lines(velde::test::ReadFile(keys.clientPublicDer)));
    auto block = encryptForA.Encrypt(Bytes("key!").data(), 4);
    // Proves the block itself is good before the other key is seen to fail on it.
    EXPECT_EQ(Text(rsa.Decrypt(block.data(), block.size())), "key!");
    EXPECT_THROW(other.Decrypt(block.data(), block.size()), CryptoError);
}

TEST(RSACryptoService, MalformedPrivateKeyHeadersAreNamed) {
    struct Case {
        std::string der;
        const char* message;
    };
    // Explicit lengths are needed because a header may hold zero bytes, where a plain literal
    // would end: the first one would shrink from 5 bytes to 4.
    const std::vector<Case> cases = {
        {std::string("\x30\x10\x02\x01\x00", 5), "Unexpected value read binr.ReadUInt16()"},
        {std::string("\x31\x82\x02\x5c\x02\x01\x00", 7), "Unexpected value read binr.ReadUInt16()"},
        {std::string("\x30\x82\x02\x5c\x02\x02\x00\x00", 8), "Unexpected version"},
        {std::string("\x30\x81\x90\x04\x01\x00", 6), "Unexpected version"},
        {std::string("\x30\x82\x02\x5c\x02\x01\x01", 7), "Unexpected value read binr.ReadByte()"},
        {std::string("\x30\x82\x02\x5c\x02\x01\x00\x02", 8), "Invalid RSA private key"},
    };
    for (const auto& c : cases) {
        try {
            RSACryptoService rsa(velde::test::Base64Lines(c.der), "");
            // ADD_FAILURE instead of FAIL lets the remaining cases run.
            ADD_FAILURE() << c.message;
        } catch (const CryptoError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(RSACryptoService("not base64!", ""), CryptoError);
    // A public key where the private key belongs, and the reverse.
    EXPECT_THROW(RSACryptoService(TestKeys().serverPublicKeyText, ""), CryptoError);
    EXPECT_THROW(RSACryptoService("", TestKeys().clientPrivateKeyText), CryptoError);
}

TEST(RSACryptoService, KeyFilesInPemAndDer) {
    const auto& keys = TestKeys();
    // One round with PEM files and one with DER files; the server takes its own private key and
    // the client's public key, so both directions can be tried against the client's matching pair.
    for (auto [priv, pub] : {std::pair{keys.serverPrivatePem, keys.clientPublicPem},
                             std::pair{keys.serverPrivateDer, keys.clientPublicDer}}) {
        auto server = RSACryptoService::FromKeyFiles(Bytes(velde::test::ReadFile(priv)),
                                                     Bytes(velde::test::ReadFile(pub)));
        RSACryptoService client(keys.clientPrivateKeyText, keys.serverPublicKeyText);
        auto toServer = client.Encrypt(Bytes("hello").data(), 5);
        EXPECT_EQ(Text(server->Decrypt(toServer.data(), toServer.size())), "hello") << priv;
        auto toClient = server->Encrypt(Bytes("world").data(), 5);
        EXPECT_EQ(Text(client.Decrypt(toClient.data(), toClient.size())), "world") << pub;
    }
    EXPECT_THROW(RSACryptoService::FromKeyFiles(Bytes("junk"), {}), CryptoError);
}

}  // namespace
}  // namespace Framework
