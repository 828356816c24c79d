/*
 * Checks a fixed-size packet buffer that reads and writes through one cursor. Values are written
 * from the start, WriteEnd fixes the packet's size at the cursor, and ReadBegin then returns the
 * cursor to the start for reading. Reads are held to the packet's size and writes to the block's
 * capacity. A refused read or write leaves the cursor where it was.
 */
#include "framework/network/network_pack.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Framework {
namespace {

// Copies just the bytes up to the packet's size, so it is meaningful only after WriteEnd.
std::vector<uint8_t> Body(NetworkPack& pack) { return {pack.Data(), pack.Data() + pack.GetSize()}; }

// The block is 8 bytes larger than the content. A read just past the packet therefore still falls
// inside the block, and only the check against the size can refuse it.
NetworkPack PackOf(const std::vector<uint8_t>& bytes) {
    NetworkPack pack(static_cast<int32_t>(bytes.size()) + 8);
    pack.WriteBytes(bytes);
    pack.WriteEnd();
    pack.ReadBegin();
    return pack;
}

TEST(NetworkPack, EncodesValuesLittleEndian) {
    struct Case {
        const char* name;
        std::function<void(NetworkPack&)> write;
        std::vector<uint8_t> bytes;
    };
    // Text carries an int32 count of bytes, not characters: the single three-byte UTF-8 character
    // has count 3. The number 300 is 0x12C, so its int8 form is 0x2C.
    const std::vector<Case> cases = {
        {"empty text", [](NetworkPack& p) { p.WriteString(""); }, {0, 0, 0, 0}},
        {"text abc", [](NetworkPack& p) { p.WriteString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"utf-8 text", [](NetworkPack& p) { p.WriteString("\xE4\xBD\xA0"); }, {3, 0, 0, 0, 0xE4, 0xBD, 0xA0}},
        {"int8 300 keeps low byte", [](NetworkPack& p) { p.WriteInt8(300); }, {0x2C}},
        {"int16 -2", [](NetworkPack& p) { p.WriteInt16(-2); }, {0xFE, 0xFF}},
        {"int32 1", [](NetworkPack& p) { p.WriteInt32(1); }, {1, 0, 0, 0}},
        {"int64 -1", [](NetworkPack& p) { p.WriteInt64(-1); }, std::vector<uint8_t>(8, 0xFF)},
        {"int64 high", [](NetworkPack& p) { p.WriteInt64(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"raw bytes", [](NetworkPack& p) { p.WriteBytes(std::vector<uint8_t>{9, 8}); }, {9, 8}},
    };
    for (const auto& c : cases) {
        NetworkPack pack(32);
        pack.WriteBegin();
        c.write(pack);
        pack.WriteEnd();
        EXPECT_EQ(Body(pack), c.bytes) << c.name;
    }
}

TEST(NetworkPack, ReadsBackWhatWasWritten) {
    NetworkPack pack(64);
    pack.WriteBegin();
    pack.WriteInt8(-1);
    pack.WriteInt16(-2);
    pack.WriteInt32(-300000);
    pack.WriteInt64(-(int64_t(1) << 40));
    pack.WriteString("");
    pack.WriteString("héllo");
    pack.WriteEnd();
    pack.ReadBegin();
    EXPECT_EQ(pack.ReadInt8(), -1);
    EXPECT_EQ(pack.ReadInt16(), -2);
    EXPECT_EQ(pack.ReadInt32(), -300000);
    EXPECT_EQ(pack.ReadInt64(), -(int64_t(1) << 40));
    EXPECT_EQ(pack.ReadString(), "");
    EXPECT_EQ(pack.ReadString(), "héllo");
    // Ending exactly at the size shows that each read consumed as many bytes as its write
    // produced.
    EXPECT_EQ(pack.GetPos(), pack.GetSize());
}

TEST(NetworkPack, NegativeTextCountIsEmptyAndConsumesTheCountOnly) {
    // The first four bytes are -5 in little-endian order. The 'x' after them stays unread.
    NetworkPack pack = PackOf({0xFB, 0xFF, 0xFF, 0xFF, 'x'});
    EXPECT_EQ(pack.ReadString(), "");
    EXPECT_EQ(pack.GetPos(), 4);
}

TEST(NetworkPack, ReadBytesChecksThePacketEnd) {
    NetworkPack pack = PackOf({1, 2, 3, 4, 5, 6, 7});
    EXPECT_FALSE(pack.ReadBytes(8).has_value());
    EXPECT_EQ(pack.GetPos(), 0);
    // A count of -1 asks for everything left, here 7 bytes. The refused request for 8 gave no
    // value instead of throwing.
    auto all = pack.ReadBytes(-1);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(pack.GetPos(), 7);
}

TEST(NetworkPack, PeekLeavesTheCursor) {
    NetworkPack pack = PackOf({1, 0, 0, 0, 2, 0, 0, 0});
    pack.SetPos(4);
    // -1 peeks at the cursor, while 0 is an absolute offset from the start of the packet.
    EXPECT_EQ(pack.PeekInt32(-1), 2);
    EXPECT_EQ(pack.PeekInt32(0), 1);
    EXPECT_EQ(pack.GetPos(), 4);
}

TEST(NetworkPack, ReadsPastThePacketThrowAndLeaveTheCursor) {
    // The block is larger than the packet: stale bytes beyond the size must not be read.
    NetworkPack pack = PackOf({1, 2, 3});
    const std::vector<std::pair<const char*, std::function<void(NetworkPack&)>>> reads = {
        {"int32", [](NetworkPack& p) { p.ReadInt32(); }},
        {"int64", [](NetworkPack& p) { p.ReadInt64(); }},
        {"peek", [](NetworkPack& p) { p.PeekInt32(0); }},
        {"peek at end", [](NetworkPack& p) { p.PeekInt32(2); }},
        {"text count", [](NetworkPack& p) { p.ReadString(); }},
    };
    for (const auto& [name, read] : reads) {
        pack.SetPos(0);
        EXPECT_THROW(read(pack), NetworkPackError) << name;
        EXPECT_EQ(pack.GetPos(), 0) << name;
    }
    // The count itself can be read, but it promises 10 bytes where one is left.
    NetworkPack text = PackOf({10, 0, 0, 0, 'a'});
    EXPECT_THROW(text.ReadString(), NetworkPackError);
}

// The int32 leaves 2 of the 6 bytes. "abc" needs 4 + 3 and the raw bytes need 3, so both are
// refused, and the int16 then fills the block exactly.
TEST(NetworkPack, WritesPastTheBlockThrow) {
    NetworkPack pack(6);
    pack.WriteInt32(1);
    EXPECT_THROW(pack.WriteInt32(2), NetworkPackError);
    EXPECT_EQ(pack.GetPos(), 4);
    EXPECT_THROW(pack.WriteString("abc"), NetworkPackError);
    EXPECT_EQ(pack.GetPos(), 4);
    EXPECT_THROW(pack.WriteBytes(std::vector<uint8_t>(3)), NetworkPackError);
    pack.WriteInt16(7);
    EXPECT_THROW(pack.WriteInt8(0), NetworkPackError);
    EXPECT_THROW(pack.SetSize(7), NetworkPackError);
    EXPECT_THROW(pack.SetPos(-1), NetworkPackError);
}

}  // namespace
}  // namespace Framework
