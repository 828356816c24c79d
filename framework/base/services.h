#pragma once
// The service seam: how the subsystems reach each other's managers and the script state
// without knowing the application root. App fills the slots as it creates the managers; every
// slot is weak, so a destroyed manager reads as empty and callers carry on without it.

#include "engine/core/object.h"
#include "lua/state.h"

#include <memory>

namespace velde {
class Behaviour;
class SceneObject;
}  // namespace velde

namespace Framework {

class ResourceManager;
class ObjectManager;
class TemplatePoolManager;
class NetworkManager;
class SceneLoadManager;
class HttpRequestManager;
class AudioManager;
class AnimatorManager;

// What the subsystems ask of the application root.
class AppRoot {
public:
    // Asks the boot object to rebuild the application.
    virtual void ReInitGame(bool needCheckPreHotUpdate) = 0;
    virtual bool GetNeedCheckPreHotUpdate() const = 0;
    // Keeps obj across scene loads; it is destroyed with the application root's kept list.
    virtual void AddDontDestroyOnLoad(velde::SceneObject* obj) = 0;

protected:
    ~AppRoot() = default;
};

class Services {
public:
    // The services of the running application (one per process).
    static Services& Current() { return current_; }

    velde::Ref<ResourceManager> resourceManager;
    velde::Ref<ObjectManager> objectManager;
    velde::Ref<TemplatePoolManager> templatePoolManager;
    velde::Ref<NetworkManager> networkManager;
    velde::Ref<SceneLoadManager> sceneLoadManager;
    velde::Ref<HttpRequestManager> httpRequestManager;
    velde::Ref<AudioManager> audioManager;
    velde::Ref<AnimatorManager> animatorManager;

    // The application root while it lives; null otherwise.
    AppRoot* app() const { return _appObject ? _app : nullptr; }
    void SetApp(velde::Behaviour* object, AppRoot* root);

    // The Lua state of the running script bridge: null before the scripts start and once
    // the state closed.
    velde::lua::State* scriptState() const { return _script && _script->L ? _scriptState : nullptr; }
    void SetScriptState(velde::lua::State* state);

private:
    static Services current_;

    velde::Ref<velde::Behaviour> _appObject;
    AppRoot* _app = nullptr;
    // Held strongly: the token outlives its state and reads as closed (L null) afterwards.
    std::shared_ptr<velde::lua::StateToken> _script;
    velde::lua::State* _scriptState = nullptr;
};

}  // namespace Framework
