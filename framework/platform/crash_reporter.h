#pragma once
// The crash-reporting SDK as this build has it: once initialised with an application id it
// writes what it is given as JSON lines to "crash_reports/reports.jsonl" under the persistent
// data directory (each line written whole, then flushed); before that it writes nothing.

#include <string>

namespace Framework::Platform {

class CrashReporter {
public:
    static CrashReporter& Instance();

    void SetDebugMode(bool debug);
    void Init(const std::string& appId);
    void EnableExceptionHandler();
    void ReportException(const std::string& error, const std::string& message, const std::string& stack);
    void SetUserId(const std::string& userId);
    // level: "info", "warning" or "error".
    void Log(const std::string& level, const std::string& message);

    bool initialised() const { return initialised_; }
    // Where the reports go (empty before Init).
    const std::string& reportFile() const { return file_; }
    // Forgets the initialisation (tests start over).
    void Reset();

private:
    void Write(const std::string& kind, const std::string& fields);

    bool debug_ = false;
    bool initialised_ = false;
    bool handlerEnabled_ = false;
    std::string appId_;
    std::string userId_;
    std::string file_;
};

}  // namespace Framework::Platform
