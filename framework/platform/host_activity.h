#pragma once
// The hosting activity as this build has it. On a phone the SDK bridge calls methods of the
// Java activity; the headless host stands in with an activity whose answers come from the
// settings and which records every call, with its arguments, in order:
//
//   "platform": {
//     "activity": true,                        // false: no activity (every call is skipped)
//     "freeRomSpace": 1073741824,              // what GetFreeRomSpace answers, bytes
//     "freeSdSpace": 536870912,                // what GetFreeSdSpace answers, bytes
//     "failingMethods": ["DoChannelDefineMethod"]  // methods that raise, for the error paths
//   }

#include <cstdint>
#include <string>
#include <vector>

namespace Framework::Platform {

struct ActivityCall {
    std::string method;
    std::vector<std::string> args;
    friend bool operator==(const ActivityCall&, const ActivityCall&) = default;
};

class HostActivity {
public:
    // Calls a method of the activity; throws std::runtime_error for a failing method.
    void Call(const std::string& method, const std::vector<std::string>& args = {});
    // Calls a method that answers a 64-bit integer (0 for a method the settings do not answer).
    int64_t CallLong(const std::string& method);

    const std::vector<ActivityCall>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

private:
    void Record(const std::string& method, const std::vector<std::string>& args);
    std::vector<ActivityCall> calls_;
};

// The engine's player class: how the bridge finds the activity ("currentActivity"). Null when
// the settings say there is no activity.
class PlayerClass {
public:
    HostActivity* currentActivity() const;
};

// The one activity of the process (recorded calls are kept across bridges).
HostActivity& TheHostActivity();

}  // namespace Framework::Platform
