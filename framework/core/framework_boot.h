#pragma once
// What the host runs to start the framework: the first scene holds the boot object
// "MainEntry", and the platform's permission step is reported over once, the way the
// phone build's platform layer does.

#include <string>

class MainEntry;

namespace Framework {

inline constexpr const char* kBootSceneName = "Boot";

// Registers the boot scene (if needed), loads it and delivers SDKPerssionFinishCallBack to
// its boot object. Returns the boot behaviour, or null when the scene could not be built.
MainEntry* BootFramework();

// Registers the boot scene without loading it.
void RegisterBootScene();

}  // namespace Framework
