/*
 * Runs downloads from a real nginx through a handler that collects bytes in a side file next to
 * the target, and checks what is on disk afterwards. Opening the handler fixes the length already
 * present, the range header is built from it, and only then is the request sent and polled. On
 * success the target holds the whole content and the side file is gone; on failure the tests check
 * whether the side file is kept for another try or dropped. The server and its files are shared by
 * the suite, while each test gets its own output directory.
 */
#include "engine/web/side_file.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/web/web_request.h"
#include "tests/engine/web/web_test_util.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace velde {
namespace {

namespace fs = std::filesystem;
using test::PollUntil;
using test::ReadFile;

// Deterministic bytes that show up misplaced data. The multiplier is odd, so i * 167 alone would
// repeat every 256 bytes; adding i / 509 shifts the sequence by one every 509 bytes. Byte 1 is
// 167, byte 2 is 334 & 0xff = 78, and byte 512 is 1 where byte 0 is 0.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 167 + i / 509) & 0xff);
    return s;
}

// Independent digest to compare the handler's with. EVP_Digest sets length to the 16 bytes it
// wrote, and the two-digit format keeps leading zeros, so 0x0a becomes "0a".
std::string Md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

class SideFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        files_ = new test::TempDir();
        content_ = new std::string(Pattern(3'000'000));
        files_->Write("file.bin", *content_);
        files_->Write("small.bin", content_->substr(0, 5000));
        test::NginxServer::Options options;
        // Two views of the same files that answer differently. With max_ranges 0 nginx ignores the
        // range header and sends the full body with 200. The sub_filter may change the body, so
        // nginx drops the content length even though its text never occurs in the data.
        options.serverConfig = "location /norange/ { alias " + files_->str() + "/; max_ranges 0; }\n" +
                               "    location /chunked/ { alias " + files_->str() +
                               "/; sub_filter_types *; sub_filter \"velde-no-such-text\" \"\"; }";
        nginx_ = new test::NginxServer(files_->path(), options);
    }
    static void TearDownTestSuite() {
        // The server goes first, as it serves files from the directory deleted next.
        delete nginx_;
        delete files_;
        delete content_;
    }

    // Sends a GET of url through handler (opened here) and polls until it is done.
    std::unique_ptr<WebRequest> Fetch(const std::string& url, const std::shared_ptr<ResumableFileHandler>& handler) {
        // Open must come before RangeHeader, which depends on the length of the side file found
        // here. EXPECT is used because gtest's ASSERT macros can't return from a function with a
        // result.
        EXPECT_TRUE(handler->Open()) << handler->error();
        auto request = std::make_unique<WebRequest>(url, handler);
        request->SetRequestHeader("range", handler->RangeHeader());
        request->Send();
        EXPECT_TRUE(PollUntil([&] { return request->isDone(); }));
        return request;
    }

    std::string Target() const { return (out_ / "file.bin").string(); }
    std::string Side() const { return Target() + ".temp"; }

    static test::TempDir* files_;
    static std::string* content_;
    static test::NginxServer* nginx_;
    // Not static: gtest builds a new fixture for each test, so no target or side file carries over
    // between tests.
    test::TempDir out_;
};

test::TempDir* SideFileTest::files_ = nullptr;
std::string* SideFileTest::content_ = nullptr;
test::NginxServer* SideFileTest::nginx_ = nullptr;

// The default policy with only hashing switched on, so that md5() has a value after a successful
// download.
SideFilePolicy Hashing() {
    SideFilePolicy policy;
    policy.hash = true;
    return policy;
}

// The same million bytes on disk meet two kinds of answer. With 206 the remaining 2,000,000 bytes
// complete the file; with 200 all 3,000,000 arrive again, and appending them would give 4,000,000.
TEST_F(SideFileTest, ResumesFromTheSideFileAndHashesTheWholeFile) {
    // Earlier tries left the first 1,000,000 bytes; a full answer must not be appended to them.
    struct Case {
        const char* path;
        long code;
    } cases[] = {{"file.bin", 206}, {"norange/file.bin", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        out_.Write("file.bin.temp", content_->substr(0, 1'000'000));
        auto handler = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, Hashing());
        auto request = Fetch(nginx_->Url(c.path), handler);
        EXPECT_EQ(request->GetRequestHeader("range"), "bytes=1000000-");
        ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
        EXPECT_EQ(request->responseCode(), c.code);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of binary data.
        EXPECT_TRUE(ReadFile(Target()) == *content_);
        EXPECT_FALSE(fs::exists(Side()));
        ASSERT_TRUE(handler->md5().has_value());
        // The digest covers the whole file, including the first million bytes that an earlier try
        // left and a 206 answer doesn't send again.
        EXPECT_EQ(*handler->md5(), Md5(*content_));
        fs::remove(Target());
    }
}

TEST_F(SideFileTest, AnswersThatCannotBeCheckedAreRefused) {
    // A body without a length is refused at its first byte and the side file keeps its bytes;
    // a side file that changed under the download fails the size check and is dropped.
    LogCapture log;
    out_.Write("file.bin.temp", content_->substr(0, 1000));
    auto chunked = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, SideFilePolicy{});
    auto request = Fetch(nginx_->Url("chunked/file.bin"), chunked);
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_NE(request->error().find("no content length announced"), std::string::npos) << request->error();
    EXPECT_EQ(ReadFile(Side()), content_->substr(0, 1000));
    EXPECT_FALSE(fs::exists(Target()));

    // Starts from the 1000 bytes that the refused download above left in the side file.
    auto changed = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, SideFilePolicy{});
    ASSERT_TRUE(changed->Open());
    {
        // Another writer appends after the length was taken for the range.
        std::ofstream(Side(), std::ios::app | std::ios::binary) << "intruder";
    }
    // Fetch can't be used here, since the foreign write has to fall between Open and Send.
    auto second = std::make_unique<WebRequest>(nginx_->Url("file.bin"), changed);
    second->SetRequestHeader("range", changed->RangeHeader());
    second->Send();
    ASSERT_TRUE(PollUntil([&] { return second->isDone(); }));
    EXPECT_EQ(second->result(), WebRequestResult::DataProcessingError);
    // 1000 bytes from before, 8 from "intruder" and the 2,999,000 requested from offset 1000 add
    // up to 3,000,008.
    EXPECT_EQ(second->error(), "Size mismatch: 3000008 bytes instead of 3000000");
    EXPECT_FALSE(fs::exists(Side()));
    EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(SideFileTest, NoSpaceDropsTheSideFileOtherFailuresKeepIt) {
    LogCapture log;
    // Writes to /dev/full fail with ENOSPC, as on a full disk.
    fs::create_symlink("/dev/full", Side());
    auto full = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, SideFilePolicy{});
    auto request = Fetch(nginx_->Url("file.bin"), full);
    EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
    EXPECT_NE(request->error().find("No space left on device"), std::string::npos) << request->error();
    // symlink_status looks at the link itself and doesn't follow it to /dev/full, which goes on
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Side())));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "the side file " + Side() + " was removed: No space left on device"));

    // A connection cut in the middle keeps what arrived for the next try.
    test::FaultProxy proxy(nginx_->port());
    proxy.DropAfterBodyBytes(1'200'000);
    auto cut = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, SideFilePolicy{});
    auto second = Fetch(proxy.Url("file.bin"), cut);
    EXPECT_EQ(second->result(), WebRequestResult::ConnectionError);
    ASSERT_TRUE(fs::exists(Side()));
    // The count is not a multiple of the buffer: 18 * 65,536 = 1,179,648, so the last 20,352 bytes
    // must reach the disk as well.
    EXPECT_EQ(fs::file_size(Side()), 1'200'000u);
    EXPECT_TRUE(ReadFile(Side()) == content_->substr(0, 1'200'000));
}

// The limit of 65,536 bytes lies between the two bodies: 5000 bytes are held in memory and go
// straight to the target, 3,000,000 are not.
TEST_F(SideFileTest, SmallFreshBodiesSkipTheSideFile) {
    SideFilePolicy policy = Hashing();
    policy.createOnOpen = false;
    policy.holdInMemoryUpTo = 64 * 1024;
    out_.Write("file.bin", "an older target");
    auto handler = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, policy);
    ASSERT_TRUE(handler->Open());
    // With createOnOpen off, opening alone must leave nothing on disk.
    EXPECT_FALSE(fs::exists(Side()));
    auto request = std::make_unique<WebRequest>(nginx_->Url("small.bin"), handler);
    request->SetRequestHeader("range", handler->RangeHeader());
    request->Send();
    bool sawSideFile = false;
    ASSERT_TRUE(PollUntil([&] {
        // Sampled at every poll, because a side file that came and went during the transfer would
        // not show at the end.
        sawSideFile = sawSideFile || fs::exists(Side());
        return request->isDone();
    }));
    ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
    EXPECT_FALSE(sawSideFile);
    EXPECT_EQ(ReadFile(Target()), content_->substr(0, 5000));
    EXPECT_EQ(*handler->md5(), Md5(content_->substr(0, 5000)));

    // A body above the limit goes through the side file as usual.
    fs::remove(Target());
    auto large = std::make_shared<ResumableFileHandler>(Target(), 64 * 1024, policy);
    auto second = Fetch(nginx_->Url("file.bin"), large);
    ASSERT_EQ(second->result(), WebRequestResult::Success) << second->error();
    EXPECT_TRUE(ReadFile(Target()) == *content_);
}

// Same steps as Md5, but the digest is 32 bytes, giving 64 hex digits.
std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

TEST_F(SideFileTest, AnExpectedContentIsCheckedBeforeTheTargetIsReplaced) {
    const std::string whole = *content_, small = content_->substr(0, 5000);
    std::string otherWhole = whole;
    // Flipping one bit keeps the size equal, so only the digest can tell the two contents apart.
    otherWhole[2'500'000] ^= 1;
    struct Case {
        const char* what;
        const char* url;
        std::string sideBytes;      // a side file from an earlier try ("" none)
        ExpectedContent expected;
        bool succeeds;
    };
    // The refusals differ in what gives them away. A million 'x' bytes plus the 2,000,000 fetched
    // ones have the right size but the wrong digest, while the last case expects 5001 bytes and
    // the server announces 5000.
    std::vector<Case> cases = {
        {"whole file, resumed", "file.bin", whole.substr(0, 1'000'000), {whole.size(), Sha256(whole)}, true},
        {"held in memory", "small.bin", "", {small.size(), Sha256(small)}, true},
        {"another file of the same size", "file.bin", "", {whole.size(), Sha256(otherWhole)}, false},
        {"earlier bytes that differ", "file.bin", std::string(1'000'000, 'x'), {whole.size(), Sha256(whole)}, false},
        {"held, another file", "small.bin", "", {small.size(), Sha256("other")}, false},
        {"another size announced", "small.bin", "", {small.size() + 1, Sha256(small)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The target's directory is missing: the workers make it.
        const std::string target = (out_ / "sub" / "file.bin").string();
        // Clears the previous case's target and side file, which would otherwise change how this
        // one starts.
        fs::remove_all(out_ / "sub");
        if (!c.sideBytes.empty()) out_.Write("sub/file.bin.temp", c.sideBytes);
        SideFilePolicy policy;
        policy.createOnOpen = false;
        policy.makeDirectory = true;
        policy.holdInMemoryUpTo = 64 * 1024;
        policy.expected = c.expected;
        auto handler = std::make_shared<ResumableFileHandler>(target, 64 * 1024, policy);
        auto request = Fetch(nginx_->Url(c.url), handler);
        if (c.succeeds) {
            ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
            EXPECT_EQ(Sha256(ReadFile(target)), c.expected.sha256);
        } else {
            EXPECT_EQ(request->result(), WebRequestResult::DataProcessingError);
            // Size and digest mismatches share this wording, so one check serves every failing
            // case.
            EXPECT_NE(request->error().find("does not match its expected content"), std::string::npos) << request->error();
            EXPECT_FALSE(fs::exists(target));
        }
        ResumableFileHandler::DiscardSideFile(target);  // waits for the side file's work
        EXPECT_FALSE(fs::exists(target + ".temp")) << "nothing is left to resume from";
    }
}

}  // namespace
}  // namespace velde
