// The platform services for the scripts:
//
//   local sdk = AndroidSdkMgr.Instance
//   function AndroidSdkMgr:OnSdkCallBack(json) ... end   -- messages from the activity
//   sdk:Login()
//   CrashReportManager.Instance:Init("app-id", false)
#include "framework/platform/platform_lua.h"

#include "framework/platform/android_sdk_mgr.h"
#include "framework/platform/crash_report_manager.h"
#include "lua/binding.h"

#include <optional>

namespace Framework {

// Binds the two managers and the device helper to the script state. Instance is given as a getter
// because the managers come and go with Awake and OnDestroy: a pointer taken at registration could
// be null or go stale.
void RegisterPlatformBindings(velde::lua::State& state) {
    using velde::lua::Class;
    using M = AndroidSdkMgr;
    // The ScriptEvent names have to match the strings AndroidSdkMgr passes to RaiseScriptEvent,
    // and each list of parameter names follows the order of the C++ signature.
    Class<M>(state, "AndroidSdkMgr")
        .Base<velde::Behaviour>()
        .StaticProperty("Instance", [] { return M::Instance(); })
        .Method("IsAndroid", &M::IsAndroid)
        .Method("Login", &M::Login)
        .Method("UploadUserInfo", &M::UploadUserInfo,
                {"RoleType", "serviceName", "serviceId", "roleId", "roleName", "roleLevel", "describe", "money",
                 "powerValue", "exp", "vipLevel", "partyName", "roleTime"})
        .Method("DoChannelDefineMethod", &M::DoChannelDefineMethod, {"methodName"})
        .Method("SdkDebug", &M::SdkDebug, {"args"})
        .Method("SdkCallBack", &M::SdkCallBack, {"args"})
        .Method("SdkAPA", &M::SdkAPA, {"args"})
        .ScriptEvent("OnSdkDebug", {{"args", "string"}}, "a debug text from the activity")
        .ScriptEvent("OnSdkCallBack", {{"args", "string"}}, "an SDK result from the activity (often JSON)")
        .ScriptEvent("OnSdkAPA", {{"args", "string"}}, "an APA message from the activity");

    using C = CrashReportManager;
    Class<C>(state, "CrashReportManager")
        .Base<velde::Behaviour>()
        .StaticProperty("Instance", [] { return C::Instance(); })
        .Method("Init", &C::Init, {"serviceAppId", "openDebugMode"})
        .Method("ReportException",
                [](C& c, const std::string& error, const std::string& msg, std::optional<std::string> stack) {
                    // A default argument is not part of a member function's type, so binding the
                    // method directly would lose it. The optional lets a script leave the stack
                    // out, and an absent one becomes the empty string.
                    c.ReportException(error, msg, stack.value_or(std::string()));
                },
                {"error", "msg", "stack"})
        .Method("SetUserId", &C::SetUserId, {"uid"})
        .Method("PrintLog", &C::PrintLog, {"msg"})
        .Method("PrintWarningLog", &C::PrintWarningLog, {"msg"})
        .Method("PrintErrorLog", &C::PrintErrorLog, {"msg"});

    // The scripts need only a static function here, so an empty local type serves as the bound
    // class instead of MiniGameUtils itself.
    struct MiniGameUtilsTable {};
    Class<MiniGameUtilsTable>(state, "MiniGameUtils").Static("GetDeviceModel", &MiniGameUtils::GetDeviceModel);
}

}  // namespace Framework
