#pragma once
// What the record fuzz targets share: log lines go nowhere; a text the reader refuses is
// refused with one of its exceptions (JSON or a field's error) and nothing worse; a record it
// takes, written out, read back and written again, gives the same writing.

#include "engine/core/log.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace velde::fuzz {

inline void SilenceLog() {
    static const bool once = [] {
        velde::Log::SetSink([](velde::LogLevel, std::string_view) {});
        return true;
    }();
    (void)once;
}

// The record, or nothing when the reader refused the text.
template <class Read>
auto ReadOrRefuse(const std::string& text, Read read) -> std::optional<decltype(read(text))> {
    try {
        return read(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Traps unless the record reads back from its own writing to the same writing.
template <class Record, class Read, class Write>
void CheckRoundTrip(const Record& record, Read read, Write write) {
    const std::string once = write(record);
    if (write(read(once)) != once) __builtin_trap();
}

}  // namespace velde::fuzz
