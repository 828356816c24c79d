#pragma once
// Leveled logging: one plain text line per entry, "[Info] message", "[Warning] ...",
// "[Error] ...". The sink is replaceable; tests install a LogCapture and assert exact
// messages.

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string message;
};

using LogSink = std::function<void(LogLevel, std::string_view)>;

class Log {
public:
    static void Write(LogLevel level, std::string_view message);

    static void Info(std::string_view message) { Write(LogLevel::Info, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }

    // Whether an entry of this level reaches anything: a replaced sink sees every entry, the
    // default one only those at or above the minimum. The formatting forms skip the formatting
    // of entries nobody would see (per-packet lines under --quiet).
    static bool Enabled(LogLevel level);

    // Formatting forms: "{0}" templates with positional arguments.
    template <typename... Args>
    static void Info(fmt::format_string<Args...> f, Args&&... args) {
        if (Enabled(LogLevel::Info)) Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Warning(fmt::format_string<Args...> f, Args&&... args) {
        if (Enabled(LogLevel::Warning)) Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void Error(fmt::format_string<Args...> f, Args&&... args) {
        if (Enabled(LogLevel::Error)) Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
    }

    // Replaces the sink; returns the previous one. An empty sink restores stderr.
    static LogSink SetSink(LogSink sink);
    // Lowest level written by the default sink (the host's --quiet raises it).
    static void SetMinimumLevel(LogLevel level);
};

// Captures every entry while alive (and still forwards to the previous sink when asked).
class LogCapture {
public:
    explicit LogCapture(bool forward = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return entries_; }
    bool Contains(std::string_view message) const;
    bool Contains(LogLevel level, std::string_view message) const;
    // Number of entries whose message contains the fragment.
    size_t Count(std::string_view fragment) const;
    void Clear() { entries_.clear(); }

private:
    std::vector<LogEntry> entries_;
    LogSink previous_;
};

}  // namespace velde
