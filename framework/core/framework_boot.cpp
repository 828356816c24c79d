/*
 * Registers and loads the boot scene, then finds the boot object and hands it the permission
 * callback. The scene builder names the object "MainEntry" and BootFramework searches for that
 * same name, so the two strings must change together.
 */
#include "framework/core/framework_boot.h"

#include "framework/core/main_entry.h"
#include "framework/core/path_helper.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace Framework {

void RegisterBootScene() {
    if (velde::SceneManager::HasScene(kBootSceneName)) return;
    velde::SceneManager::RegisterScene(kBootSceneName, [](velde::Scene&) {
        velde::SceneObject* boot = velde::SceneObject::Create("MainEntry");
        boot->AddComponent<MainEntry>();
    });
}

MainEntry* BootFramework() {
    // The host has set the application directories by now.
    PathHelper::Reset();
    RegisterBootScene();
    if (!velde::SceneManager::LoadScene(kBootSceneName)) return nullptr;
    velde::SceneObject* boot = velde::SceneObject::Find("MainEntry");
    MainEntry* entry = boot ? boot->GetComponent<MainEntry>() : nullptr;
    // One test covers a missing object and an object lacking the component.
    if (!entry) {
        velde::Log::Error("BootFramework: the boot scene has no MainEntry");
        return nullptr;
    }
    entry->SDKPerssionFinishCallBack();
    return entry;
}

}  // namespace Framework
