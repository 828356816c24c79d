/*
 * Appends reports to a file of JSON lines. Each reporting method packs its own fields into JSON
 * text and hands them to Write, which adds the kind and the current user id and appends one line.
 * Init has to come first, since it picks the path and opens the gate in Write; a user id set
 * earlier is still remembered for later lines.
 */
#include "framework/platform/crash_reporter.h"

#include "engine/core/application.h"
#include "engine/core/log.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace Framework::Platform {

CrashReporter& CrashReporter::Instance() {
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::SetDebugMode(bool debug) { debug_ = debug; }

void CrashReporter::Init(const std::string& appId) {
    appId_ = appId;
    const std::string& persistent = velde::Application::persistentDataPath();
    // Without a persistent directory the path stays empty, and Write then drops every report
    // although the reporter counts as initialised.
    file_ = persistent.empty() ? std::string() : persistent + "/crash_reports/reports.jsonl";
    initialised_ = true;
    nlohmann::json fields = {{"appId", appId}, {"debug", debug_}};
    Write("init", fields.dump());
}

void CrashReporter::EnableExceptionHandler() { handlerEnabled_ = initialised_; }

void CrashReporter::ReportException(const std::string& error, const std::string& message, const std::string& stack) {
    nlohmann::json fields = {{"error", error}, {"message", message}, {"stack", stack}};
    Write("exception", fields.dump());
}

void CrashReporter::SetUserId(const std::string& userId) {
    userId_ = userId;
    nlohmann::json fields = {{"userId", userId}};
    Write("user", fields.dump());
}

void CrashReporter::Log(const std::string& level, const std::string& message) {
    nlohmann::json fields = {{"level", level}, {"message", message}};
    Write("log", fields.dump());
}

void CrashReporter::Write(const std::string& kind, const std::string& fields) {
    if (!initialised_ || file_.empty()) return;
    // One line a report: {"kind": ..., "userId": ..., then the report's own fields}.
    nlohmann::json line = nlohmann::json::parse(fields, nullptr, false);
    if (line.is_discarded()) return;
    line["kind"] = kind;
    if (!userId_.empty()) line["userId"] = userId_;
    // Indent -1 keeps the object on one line, and JSON escapes line breaks inside strings, so a
    // stack of several lines still makes a single record.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    // Append mode keeps the reports of earlier runs. A directory that could not be made shows up
    // here as a failed open.
    std::FILE* out = std::fopen(file_.c_str(), "ab");
    if (!out) {
        velde::Log::Warning("Crash reports cannot be written to {0}", file_);
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fwrite may only fill the buffer, so a full disk can first show at the flush.
    const bool flushed = std::fflush(out) == 0;
    std::fclose(out);
    if (!written || !flushed) velde::Log::Warning("A crash report could not be written whole to {0}", file_);
}

void CrashReporter::Reset() { *this = CrashReporter(); }

}  // namespace Framework::Platform
