/*
 * Gates the scripts' crash reports behind a flag that Init sets: before that a report returns at
 * once, afterwards it goes to the process-wide CrashReporter. The flag belongs to this manager, so
 * a new manager stays silent until its own Init, even if the reporter is already initialised.
 */
#include "framework/platform/crash_report_manager.h"

#include "framework/platform/android_sdk_mgr.h"
#include "framework/platform/crash_reporter.h"

#include "engine/content/component_registry.h"

namespace Framework {

using Platform::CrashReporter;

void CrashReportManager::Awake() {
    _instance = this;
    // Scenes carry the SDK bridge's behaviours; the application root makes them nameable.
    velde::ComponentRegistry::Register<AndroidSdkMgr>("AndroidSdkMgr");
    velde::ComponentRegistry::Register<AndroidSdkCallBack>("AndroidSdkCallBack");
}

void CrashReportManager::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void CrashReportManager::Init(const std::string& serviceAppId, bool openDebugMode) {
    CrashReporter& sdk = CrashReporter::Instance();
    // The order matters: the reporter copies the debug flag into the record its Init writes, and
    // EnableExceptionHandler takes effect only once Init has marked the reporter initialised.
    sdk.SetDebugMode(openDebugMode);
    sdk.Init(serviceAppId);
    sdk.EnableExceptionHandler();
    _enabled = true;
}

void CrashReportManager::ReportException(const std::string& error, const std::string& msg, const std::string& stack) {
    if (_enabled) CrashReporter::Instance().ReportException(error, msg, stack);
}

void CrashReportManager::SetUserId(const std::string& uid) {
    if (_enabled) CrashReporter::Instance().SetUserId(uid);
}

void CrashReportManager::PrintLog(const std::string& msg) {
    if (_enabled) CrashReporter::Instance().Log("info", msg);
}

void CrashReportManager::PrintWarningLog(const std::string& msg) {
    if (_enabled) CrashReporter::Instance().Log("warning", msg);
}

void CrashReportManager::PrintErrorLog(const std::string& msg) {
    if (_enabled) CrashReporter::Instance().Log("error", msg);
}

}  // namespace Framework
