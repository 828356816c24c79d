#include "framework/app/framework_boot.h"

#include "framework/app/main_entry.h"
#include "framework/base/path_helper.h"

#include "engine/content/bundle_requests.h"
#include "engine/core/behaviour.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/io/worker_pool.h"

#include <memory>

namespace Framework {

namespace {

// The host's worker threads for bundle reads. A behaviour, so that the pool is gone before
// the engine it pumps through is (objects die in the engine's shutdown).
class ContentWorkers : public velde::Behaviour {
public:
    void Install(size_t threads) {
        _pool = std::make_unique<velde::io::WorkerPool>(threads);
        velde::SetDefaultContentWorkers(_pool.get());
    }
    void OnDestroy() override {
        if (velde::DefaultContentWorkers() == _pool.get()) velde::SetDefaultContentWorkers(nullptr);
        _pool.reset();
    }

private:
    std::unique_ptr<velde::io::WorkerPool> _pool;
};

}  // namespace

void RegisterBootScene() {
    if (velde::SceneManager::HasScene(kBootSceneName)) return;
    velde::SceneManager::RegisterScene(kBootSceneName, [](velde::Scene&) {
        velde::SceneObject* boot = velde::SceneObject::Create("MainEntry");
        // The boot object lives for the whole process: later scene loads must not take it
        // (re-initialisation finds it by name).
        velde::DontDestroyOnLoad(boot);
        boot->AddComponent<MainEntry>();
    });
}

MainEntry* BootFramework(size_t contentWorkerThreads) {
    // The host has set the application directories by now.
    PathHelper::Reset();
    RegisterBootScene();
    if (!velde::SceneManager::LoadScene(kBootSceneName)) return nullptr;
    velde::SceneObject* boot = velde::SceneObject::Find("MainEntry");
    MainEntry* entry = boot ? boot->GetComponent<MainEntry>() : nullptr;
    if (!entry) {
        velde::Log::Error("BootFramework: the boot scene has no MainEntry");
        return nullptr;
    }
    if (contentWorkerThreads > 0 && !velde::DefaultContentWorkers())
        boot->AddComponent<ContentWorkers>()->Install(contentWorkerThreads);
    entry->SDKPerssionFinishCallBack();
    return entry;
}

}  // namespace Framework
