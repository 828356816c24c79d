/*
 * Carries calls out to the hosting activity and messages back from it. Outgoing calls go through
 * CallActivity or CallActivityLong, which look the activity up each time, skip the call when there
 * is none and turn a std::exception into an error log entry. Incoming messages reach
 * AndroidSdkCallBack by name through its handler table, pass to the manager and are raised there
 * as script events. The two behaviours meet only through the manager's static instance, so a
 * message that arrives while no manager is registered is dropped.
 */
#include "framework/platform/android_sdk_mgr.h"

#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/core/scene_object.h"
#include "framework/base/script_events.h"

#include <exception>

void AndroidSdkMgr::Awake() {
    _instance = this;
    // The manager lives for the whole process, across scene loads.
    if (velde::SceneObject* go = sceneObject()) velde::DontDestroyOnLoad(go);
}

void AndroidSdkMgr::OnDestroy() {
    // A manager that woke later may already hold the slot, so only the current holder clears it.
    if (_instance == this) _instance = nullptr;
    _jc.reset();
}

Framework::Platform::HostActivity* AndroidSdkMgr::Activity() {
    // The player class is made on first use and kept until OnDestroy, but the activity is asked
    // for on each call, because it can be null at one time and present at another.
    if (!_jc) _jc = std::make_unique<Framework::Platform::PlayerClass>();
    return _jc->currentActivity();
}

void AndroidSdkMgr::CallActivity(const std::string& method, const std::vector<std::string>& args) {
    try {
        if (auto* activity = Activity()) activity->Call(method, args);
    } catch (const std::exception& e) {
        velde::Log::Error(e.what());
    }
}

int64_t AndroidSdkMgr::CallActivityLong(const std::string& method) {
    try {
        if (auto* activity = Activity()) return activity->CallLong(method);
    } catch (const std::exception& e) {
        velde::Log::Error(e.what());
    }
    // Reached without an activity as well as after a logged failure, so a caller cannot tell
    // either from a real answer of 0.
    return 0;
}

void AndroidSdkMgr::Login() { CallActivity("login"); }

void AndroidSdkMgr::UploadUserInfo(const std::string& RoleType, const std::string& serviceName,
                                   const std::string& serviceId, const std::string& roleId,
                                   const std::string& roleName, const std::string& roleLevel,
                                   const std::string& describe, const std::string& money,
                                   const std::string& powerValue, const std::string& exp,
                                   const std::string& vipLevel, const std::string& partyName,
                                   const std::string& roleTime) {
    // The activity gets these thirteen values by position, without their names, so the order here
    // is part of the contract with it.
    CallActivity("UploadUserInfo", {RoleType, serviceName, serviceId, roleId, roleName, roleLevel, describe, money,
                                    powerValue, exp, vipLevel, partyName, roleTime});
}

void AndroidSdkMgr::DoChannelDefineMethod(const std::string& methodName) {
    CallActivity("DoChannelDefineMethod", {methodName});
}

int64_t AndroidSdkMgr::GetFreeRomSpace() {
    const int64_t value = CallActivityLong("GetFreeRomSpace");
    velde::Log::Info("GetFreeRomSpace value = {0}", value);
    return value;
}

int64_t AndroidSdkMgr::GetFreeSdSpace() {
    const int64_t value = CallActivityLong("GetFreeSdSpace");
    velde::Log::Info("GetFreeSdSpace value = {0}", value);
    return value;
}

void AndroidSdkMgr::SdkDebug(const std::string& args) { Framework::RaiseScriptEvent(this, "OnSdkDebug", args); }
void AndroidSdkMgr::SdkCallBack(const std::string& args) { Framework::RaiseScriptEvent(this, "OnSdkCallBack", args); }
void AndroidSdkMgr::SdkAPA(const std::string& args) { Framework::RaiseScriptEvent(this, "OnSdkAPA", args); }

void AndroidSdkCallBack::Awake() { _instance = this; }

void AndroidSdkCallBack::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

const velde::MessageHandlers* AndroidSdkCallBack::messageHandlers() const {
    // Built once and shared by all instances, which keeps the returned address valid. Message
    // names differ from the script events they end in: "DebugStr" is raised as "OnSdkDebug" and
    // "CallSDKAPA" as "OnSdkAPA".
    static const velde::MessageHandlers handlers({
        {"DebugStr", &AndroidSdkCallBack::DebugStr},
        {"OnSdkCallBack", &AndroidSdkCallBack::OnSdkCallBack},
        {"CallSDKAPA", &AndroidSdkCallBack::CallSDKAPA},
    });
    return &handlers;
}

void AndroidSdkCallBack::DebugStr(const std::string& args) {
    if (AndroidSdkMgr* mgr = AndroidSdkMgr::Instance()) mgr->SdkDebug(args);
}

void AndroidSdkCallBack::OnSdkCallBack(const std::string& args) {
    if (AndroidSdkMgr* mgr = AndroidSdkMgr::Instance()) mgr->SdkCallBack(args);
}

void AndroidSdkCallBack::CallSDKAPA(const std::string& args) {
    if (AndroidSdkMgr* mgr = AndroidSdkMgr::Instance()) mgr->SdkAPA(args);
}
