// Cuts an arbitrary byte stream into packets the way the receive path does, arriving in
// arbitrary pieces: every packet handed over, every refusal and every wait for more bytes
// must match a plain reading of the whole stream, and no body may be read outside the buffer.
//
// Input: byte 0 picks the length limit; then pieces, each one length byte and that many bytes
// (added to the input buffer as blocks of their own, as socket reads add them).

#include "engine/core/log.h"
#include "framework/network/packet_framing.h"

#include <event2/buffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const bool kQuiet = [] {
    velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
    return true;
}();

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

using Framework::PacketCutter;

// The stream read in one piece: a length prefix, then that many bytes, until a refusal.
struct Expected {
    std::vector<std::string> packets;
    size_t empties = 0;
    PacketCutter::Result end = PacketCutter::Result::NeedMore;
};

Expected ReadWhole(const std::string& stream, int32_t maxLength) {
    Expected e;
    size_t at = 0;
    while (stream.size() - at >= Framework::kPacketPrefixSize) {
        int32_t length = Framework::ReadPacketPrefix(reinterpret_cast<const uint8_t*>(stream.data() + at));
        at += Framework::kPacketPrefixSize;
        if (length < 0) return e.end = PacketCutter::Result::Negative, e;
        if (length > maxLength) return e.end = PacketCutter::Result::TooLarge, e;
        if (length == 0) {
            ++e.empties;
            continue;
        }
        if (stream.size() - at < size_t(length)) break;
        e.packets.push_back(stream.substr(at, size_t(length)));
        at += size_t(length);
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kQuiet;
    if (size == 0) return 0;
    const int32_t limits[] = {1, 4, 7, 64, 255, 1024, 16 * 1024 * 1024};
    const int32_t maxLength = limits[data[0] % (sizeof limits / sizeof limits[0])];

    evbuffer* input = evbuffer_new();
    evbuffer* piece = evbuffer_new();
    PacketCutter cutter;
    std::string stream;
    std::vector<std::string> packets;
    size_t empties = 0;
    PacketCutter::Result end = PacketCutter::Result::NeedMore;
    size_t at = 1;
    while (at < size && end == PacketCutter::Result::NeedMore) {
        const size_t wanted = data[at++];
        const size_t n = std::min(wanted, size - at);
        if (n) {
            evbuffer_add(piece, data + at, n);
            evbuffer_add_buffer(input, piece);  // moves the block over whole
            stream.append(reinterpret_cast<const char*>(data + at), n);
            at += n;
        }
        for (;;) {
            PacketCutter::Result r = cutter.Next(input, maxLength);
            if (r == PacketCutter::Result::Packet) {
                Check(cutter.body() != nullptr && cutter.length() > 0 && cutter.length() <= maxLength);
                packets.emplace_back(reinterpret_cast<const char*>(cutter.body()), size_t(cutter.length()));
                continue;
            }
            if (r == PacketCutter::Result::Empty) {
                ++empties;
                continue;
            }
            if (r != PacketCutter::Result::NeedMore) end = r;
            break;
        }
        // A read into the buffer comes next: what was handed over goes first.
        cutter.Flush(input);
    }
    const Expected expected = ReadWhole(stream, maxLength);
    Check(packets == expected.packets);
    Check(empties == expected.empties);
    Check(end == expected.end);
    if (end == PacketCutter::Result::NeedMore) {
        // Everything not yet handed over is still buffered.
        size_t handed = empties * Framework::kPacketPrefixSize;
        for (const auto& p : packets) handed += Framework::kPacketPrefixSize + p.size();
        size_t taken = cutter.pending() ? Framework::kPacketPrefixSize : 0;
        Check(evbuffer_get_length(input) == stream.size() - handed - taken);
    }
    evbuffer_free(piece);
    evbuffer_free(input);
    return 0;
}
