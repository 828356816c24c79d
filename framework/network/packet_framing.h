#pragma once
// The packet framing both ends of the game-server connection share: every packet is a 4-byte
// little-endian signed body length (never enciphered, counting the body only), then the body.
//
// PacketCutter cuts packets from a libevent input buffer in place: the prefix is taken as soon
// as it has arrived (so a length can be refused before its body comes), and a whole body is
// handed over as a pointer into the buffer, without a copy.

#include <cstddef>
#include <cstdint>

struct evbuffer;

namespace Framework {

constexpr size_t kPacketPrefixSize = 4;

inline void WritePacketPrefix(uint8_t* out, int32_t length) {
    const auto u = static_cast<uint32_t>(length);
    out[0] = static_cast<uint8_t>(u);
    out[1] = static_cast<uint8_t>(u >> 8);
    out[2] = static_cast<uint8_t>(u >> 16);
    out[3] = static_cast<uint8_t>(u >> 24);
}

inline int32_t ReadPacketPrefix(const uint8_t* in) {
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                                static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24);
}

class PacketCutter {
public:
    enum class Result {
        Packet,    // body()/length() name a whole body inside the buffer
        NeedMore,  // wait for more bytes
        Empty,     // a length of 0 was taken: nothing to hand over, go on cutting
        Negative,  // a negative length was taken
        TooLarge,  // a length above the limit was taken
    };

    // Takes the next length prefix (when none is pending) and checks it against maxLength;
    // then, when the whole body is buffered, returns it. After Negative or TooLarge the stream
    // cannot be cut any further.
    //
    // Packets are read straight from the buffer's first block while they lie whole in it;
    // what was handed over stays in the buffer (so bodies stay valid) until Flush(), which
    // Next() itself calls before it touches the buffer otherwise. A caller that stops cutting
    // calls Flush() before the buffer changes (a read into it, or a drain of its own).
    Result Next(evbuffer* input, int32_t maxLength);
    // Drains the packets handed over so far; their bodies are gone then.
    void Flush(evbuffer* input);
    // Forgets a pending length and whatever was handed over (the buffer went away or was
    // emptied): the next bytes of a new stream are a prefix.
    void Reset();

    // The body of the last Packet result (valid until Flush or any change to the buffer).
    uint8_t* body() const { return body_; }
    // The length of the last taken prefix: the pending body, the packet handed over, or the
    // refused value.
    int32_t length() const { return length_; }
    // The announced body length still to come (0 while the next bytes are a prefix).
    int32_t pending() const { return pending_; }

private:
    int32_t pending_ = 0;
    int32_t length_ = 0;
    uint8_t* body_ = nullptr;
    // The contiguous block packets are read from, its size, and the bytes handed over in it.
    uint8_t* window_ = nullptr;
    size_t windowSize_ = 0;
    size_t held_ = 0;
};

}  // namespace Framework
