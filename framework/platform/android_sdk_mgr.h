#pragma once
// The bridge to the hosting activity: login, user information, channel-defined methods and
// free space go to the activity's Java methods; messages from the Java side come back through
// AndroidSdkCallBack and reach the scripts as script events of this manager. Errors of the
// bridge are logged and never reach the scripts.

#include "engine/core/behaviour.h"
#include "framework/platform/host_activity.h"

#include <cstdint>
#include <memory>
#include <string>

class AndroidSdkMgr : public velde::Behaviour {
public:
    static AndroidSdkMgr* Instance() { return _instance; }

    void Awake() override;
    void OnDestroy() override;

    bool IsAndroid() const { return true; }
    void Login();
    void UploadUserInfo(const std::string& RoleType, const std::string& serviceName, const std::string& serviceId,
                        const std::string& roleId, const std::string& roleName, const std::string& roleLevel,
                        const std::string& describe, const std::string& money, const std::string& powerValue,
                        const std::string& exp, const std::string& vipLevel, const std::string& partyName,
                        const std::string& roleTime);
    void DoChannelDefineMethod(const std::string& methodName);
    // Free bytes; 0 without an activity or when the call fails.
    int64_t GetFreeRomSpace();
    int64_t GetFreeSdSpace();

    // Messages from the Java side, raised to the scripts as "OnSdkDebug", "OnSdkCallBack",
    // "OnSdkAPA" with the text unchanged.
    void SdkDebug(const std::string& args);
    void SdkCallBack(const std::string& args);
    void SdkAPA(const std::string& args);

private:
    Framework::Platform::HostActivity* Activity();
    void CallActivity(const std::string& method, const std::vector<std::string>& args = {});
    int64_t CallActivityLong(const std::string& method);

    inline static AndroidSdkMgr* _instance = nullptr;
    std::unique_ptr<Framework::Platform::PlayerClass> _jc;
};

// Receives the Java side's messages (engine messages "DebugStr", "OnSdkCallBack", "CallSDKAPA"
// with one text) on the scene object the scene gives it, and hands them to the manager.
class AndroidSdkCallBack : public velde::Behaviour {
public:
    static AndroidSdkCallBack* Instance() { return _instance; }
    void Awake() override;
    void OnDestroy() override;
    const velde::MessageHandlers* messageHandlers() const override;

    void DebugStr(const std::string& args);
    void OnSdkCallBack(const std::string& args);
    void CallSDKAPA(const std::string& args);

private:
    inline static AndroidSdkCallBack* _instance = nullptr;
};

// Device questions of the mini-game host build.
class MiniGameUtils {
public:
    static std::string GetDeviceModel() { return {}; }
};
