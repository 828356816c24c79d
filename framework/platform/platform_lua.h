#pragma once
// The script bindings of the platform services.

namespace velde::lua {
class State;
}

namespace Framework {

// AndroidSdkMgr, CrashReportManager, MiniGameUtils (platform_lua.cpp).
void RegisterPlatformBindings(velde::lua::State& state);

}  // namespace Framework
