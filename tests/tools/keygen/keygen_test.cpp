// The publisher's key pair: the files keygen writes, what signs with the private key and
// verifies with the setting's public key, and the keys it refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/core/log.h"
#include "framework/hotupdate/update_manifest.h"
#include "tests/support/temp_dir.h"
#include "tools/keygen/update_keys.h"

namespace velde::keygen {
namespace {

namespace fs = std::filesystem;
using Framework::HotUpdate::UpdatePublicKey;

// A key pair goes through its whole life in a temporary folder: written, loaded back from the
// private PEM, used to sign, and checked through the public key text alone. That text ties the two
// halves together, as it must equal both the setting file and the key that SigningKey derives from
// the PEM. The second test gives the two readers, Load and FromBase64, input they must turn away.
TEST(KeygenTest, APairSignsWhatItsPublicKeySettingVerifies) {
    test::TempDir dir;
    auto publicKey = WriteKeyPair(dir.path() / "keys");
    ASSERT_TRUE(publicKey);
    const fs::path privatePem = dir.path() / "keys" / std::string(kPrivateKeyFile);
    struct stat st {};
    ASSERT_EQ(::stat(privatePem.c_str(), &st), 0);
    // st_mode also carries the file type, so the mask 0777 leaves just the permission bits; 0600
    // is read and write for the owner and nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the private key is its owner's only";
    EXPECT_EQ(test::ReadFile(dir.path() / "keys" / std::string(kPublicKeySettingFile)), *publicKey + "\n");
    EXPECT_NE(test::ReadFile(dir.path() / "keys" / std::string(kPublicKeyFile)).find("BEGIN PUBLIC KEY"), std::string::npos);

    auto key = SigningKey::Load(privatePem);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->PublicKeyBase64(), *publicKey);
    auto verifier = UpdatePublicKey::FromBase64(*publicKey);
    ASSERT_TRUE(verifier);
    std::string signature = key->Sign("manifest bytes");
    EXPECT_TRUE(verifier->Verify("manifest bytes", signature));
    // Blank space and line ends around a signature are ignored, so one read from a text file
    // verifies without trimming.
    EXPECT_TRUE(verifier->Verify("manifest bytes", "\n " + signature + "\n"));
    EXPECT_FALSE(verifier->Verify("manifest bytez", signature));
    EXPECT_FALSE(verifier->Verify("manifest bytes", key->Sign("other bytes")));
    EXPECT_FALSE(verifier->Verify("manifest bytes", ""));

    // A second pair would lock out every client that holds the first public key.
    std::string before = test::ReadFile(privatePem);
    // The capture starts after the first pair was written, so the count of one belongs to the
    // refused second call.
    LogCapture log;
    EXPECT_FALSE(WriteKeyPair(dir.path() / "keys"));
    EXPECT_EQ(log.Count("exists already"), 1u);
    EXPECT_EQ(test::ReadFile(privatePem), before);
}

TEST(KeygenTest, KeysThatCannotBeUsedAreRefusedWithAReason) {
    test::TempDir dir;
    dir.Write("text.pem", "not a key");
    for (const char* file : {"missing.pem", "text.pem"}) {
        std::string error;
        EXPECT_FALSE(SigningKey::Load(dir.path() / file, &error)) << file;
        EXPECT_NE(error.find(file), std::string::npos) << error;
    }
    auto key = SigningKey::Generate();
    ASSERT_TRUE(key);
    // This is a well-formed PEM holding the wrong half: a public key cannot sign, so Load must
    // refuse it.
    dir.Write("public.pem", key->PublicPem());
    EXPECT_FALSE(SigningKey::Load(dir.path() / "public.pem"));

    // The last case starts with a good key and has four characters too many; it must be refused,
    // not cut to fit.
    for (std::string text : {std::string("not base64!"), std::string("c2hvcnQ="), key->PublicKeyBase64() + "AAAA"}) {
        std::string error;
        EXPECT_FALSE(UpdatePublicKey::FromBase64(text, &error)) << text;
        EXPECT_EQ(error.find(text), std::string::npos) << "the key text is never quoted";
    }
}

}  // namespace
}  // namespace velde::keygen
