/*
 * Plays the hosting activity from the settings. Each call is recorded, then throws if the settings
 * list its method as failing; CallLong otherwise reads its answer from a key derived from the
 * method name.
 */
#include "framework/platform/host_activity.h"

#include "engine/core/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Framework::Platform {

namespace {

bool Failing(const std::string& method) {
    const auto names = velde::Settings::Current().Get<std::vector<std::string>>("platform.failingMethods", {});
    return std::find(names.begin(), names.end(), method) != names.end();
}

}  // namespace

void HostActivity::Record(const std::string& method, const std::vector<std::string>& args) {
    // Recorded before the failure check, so calls() also shows the calls that threw.
    calls_.push_back({method, args});
    if (Failing(method)) throw std::runtime_error(fmt::format("java.lang.RuntimeException: {0} failed", method));
}

void HostActivity::Call(const std::string& method, const std::vector<std::string>& args) { Record(method, args); }

int64_t HostActivity::CallLong(const std::string& method) {
    Record(method, {});
    std::string key = method;
    // "GetFreeRomSpace" loses "Get" and gets a small first letter, giving "platform.freeRomSpace".
    // A method named just "Get" leaves an empty key, hence the check before key[0].
    if (key.rfind("Get", 0) == 0) key = key.substr(3);
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return velde::Settings::Current().Get<int64_t>("platform." + key, 0);
}

HostActivity* PlayerClass::currentActivity() const {
    if (!velde::Settings::Current().Get<bool>("platform.activity", true)) return nullptr;
    return &TheHostActivity();
}

HostActivity& TheHostActivity() {
    static HostActivity activity;
    return activity;
}

}  // namespace Framework::Platform
