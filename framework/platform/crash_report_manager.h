#pragma once
// Crash reporting for the scripts: a manager on the application root that forwards to the
// crash-reporting SDK once Init has run, and does nothing before.

#include "engine/core/behaviour.h"

#include <string>

namespace Framework {

class CrashReportManager : public velde::Behaviour {
public:
    static CrashReportManager* Instance() { return _instance; }

    void Awake() override;
    void OnDestroy() override;

    // Debug mode, then the SDK with the application id, then its handler of unhandled
    // exceptions; enabled from then on.
    void Init(const std::string& serviceAppId, bool openDebugMode);
    // An exception: its error text and message, with the stack when known.
    void ReportException(const std::string& error, const std::string& msg, const std::string& stack = {});
    void SetUserId(const std::string& uid);
    void PrintLog(const std::string& msg);
    void PrintWarningLog(const std::string& msg);
    void PrintErrorLog(const std::string& msg);

    bool enabled() const { return _enabled; }

private:
    inline static CrashReportManager* _instance = nullptr;
    bool _enabled = false;
};

}  // namespace Framework
