/*
 * Passes each log entry to one replaceable sink, which starts as a writer to stderr. The minimum
 * level is applied inside that writer, and SetSink records whether another sink has taken its
 * place, so Enabled can tell callers when formatting would be wasted. LogCapture installs itself
 * on construction and puts the former sink back on destruction, so overlapping captures must end
 * in reverse order of creation.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace velde {

namespace {

LogLevel minimum_level = LogLevel::Info;

void WriteToStderr(LogLevel level, std::string_view message) {
    if (level < minimum_level) return;
    std::string line = fmt::format("[{}] {}\n", LogLevelName(level), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink& CurrentSink() {
    static LogSink sink = WriteToStderr;
    return sink;
}

// A replaced sink sees every entry; only the default one drops those below the minimum.
bool custom_sink = false;

// Two std::function objects cannot be compared, so the stored target is examined: it must be a
// plain function pointer equal to WriteToStderr. Putting the default sink back after a capture
// therefore counts as default again.
bool IsDefaultSink(const LogSink& sink) {
    auto* fn = sink.target<void (*)(LogLevel, std::string_view)>();
    return fn && *fn == WriteToStderr;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "Info";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view message) { CurrentSink()(level, message); }

LogSink Log::SetSink(LogSink sink) {
    LogSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : LogSink(WriteToStderr);
    custom_sink = !IsDefaultSink(CurrentSink());
    return previous;
}

void Log::SetMinimumLevel(LogLevel level) { minimum_level = level; }

bool Log::Enabled(LogLevel level) { return custom_sink || level >= minimum_level; }

LogCapture::LogCapture(bool forward) {
    // The sink holds this, so the capture must stay at one address while it is installed.
    previous_ = Log::SetSink([this, forward](LogLevel level, std::string_view message) {
        entries_.push_back({level, std::string(message)});
        if (forward && previous_) previous_(level, message);
    });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view message) const {
    for (const auto& e : entries_)
        if (e.message == message) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view message) const {
    for (const auto& e : entries_)
        if (e.level == level && e.message == message) return true;
    return false;
}

size_t LogCapture::Count(std::string_view fragment) const {
    size_t n = 0;
    for (const auto& e : entries_)
        if (e.message.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace velde
