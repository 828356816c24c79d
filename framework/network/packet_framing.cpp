#include "framework/network/packet_framing.h"

#include <event2/buffer.h>

#include <algorithm>

namespace Framework {

PacketCutter::Result PacketCutter::Next(evbuffer* input, int32_t maxLength) {
    body_ = nullptr;
    if (pending_ == 0) {
        if (windowSize_ - held_ >= kPacketPrefixSize) {
            length_ = ReadPacketPrefix(window_ + held_);
            held_ += kPacketPrefixSize;
        } else {
            // No whole prefix left in the block: drain what was handed over and look again.
            Flush(input);
            const size_t waiting = evbuffer_get_length(input);
            if (waiting < kPacketPrefixSize) return Result::NeedMore;
            const size_t contiguous = std::min(evbuffer_get_contiguous_space(input), waiting);
            if (contiguous >= kPacketPrefixSize) {
                window_ = evbuffer_pullup(input, static_cast<ev_ssize_t>(contiguous));  // no copy: one block
                windowSize_ = window_ ? contiguous : 0;
            }
            if (windowSize_ >= kPacketPrefixSize) {
                length_ = ReadPacketPrefix(window_);
                held_ = kPacketPrefixSize;
            } else {
                // The prefix itself is split between blocks.
                window_ = nullptr;
                windowSize_ = 0;
                uint8_t prefix[kPacketPrefixSize];
                evbuffer_remove(input, prefix, kPacketPrefixSize);
                length_ = ReadPacketPrefix(prefix);
            }
        }
        if (length_ < 0) return Result::Negative;
        if (length_ > maxLength) return Result::TooLarge;
        if (length_ == 0) return Result::Empty;
        pending_ = length_;
    }
    if (windowSize_ - held_ >= static_cast<size_t>(pending_)) {
        body_ = window_ + held_;
    } else {
        // The body is not whole in the block: drain what was handed over, then make the
        // body contiguous on its own once it has arrived.
        Flush(input);
        if (evbuffer_get_length(input) < static_cast<size_t>(pending_)) return Result::NeedMore;
        // pullup fails only when it cannot allocate; the body stays buffered for a later try.
        body_ = evbuffer_pullup(input, pending_);
        if (!body_) return Result::NeedMore;
        window_ = body_;
        windowSize_ = static_cast<size_t>(pending_);
    }
    held_ += static_cast<size_t>(pending_);
    length_ = pending_;
    pending_ = 0;
    return Result::Packet;
}

void PacketCutter::Flush(evbuffer* input) {
    if (held_ > 0) evbuffer_drain(input, held_);
    window_ = nullptr;
    windowSize_ = held_ = 0;
}

void PacketCutter::Reset() {
    pending_ = 0;
    body_ = window_ = nullptr;
    windowSize_ = held_ = 0;
}

}  // namespace Framework
