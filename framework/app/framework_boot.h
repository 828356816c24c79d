#pragma once
// What the host runs to start the framework: the first scene holds the boot object
// "MainEntry", and the platform's permission step is reported over once, the way the
// phone build's platform layer does.

#include <cstddef>
#include <string>

class MainEntry;

namespace Framework {

inline constexpr const char* kBootSceneName = "Boot";

// Registers the boot scene (if needed), loads it and delivers SDKPerssionFinishCallBack to
// its boot object. With contentWorkerThreads > 0 and no content workers installed yet, the
// boot object also carries a pool of that many threads for bundle reads (so the waitable
// loads of dependencies overlap), which ends with the boot object. Returns the boot
// behaviour, or null when the scene could not be built.
MainEntry* BootFramework(size_t contentWorkerThreads = 0);

// Registers the boot scene without loading it.
void RegisterBootScene();

}  // namespace Framework
