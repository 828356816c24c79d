#pragma once
// Scenes and scene loading.
//
// Scenes are registered by name with a builder that fills a fresh scene; the registration
// order gives their build index. Loading a scene (Single mode) destroys the objects of
// every loaded scene except the keep-alive one, builds the new scene, wakes its objects
// and notifies the sceneLoaded listeners. Called during a frame, LoadScene takes effect at
// the end of that frame; between frames, at once. LoadSceneAsync completes at the end of
// a frame, and holds at progress 0.9 while allowSceneActivation is false.

#include "engine/core/async_operation.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class Object;
class SceneObject;
void DestroyImmediate(Object* object);
void DontDestroyOnLoad(SceneObject* object);

namespace detail {
struct CopyTree;
struct SceneLoader;
struct EngineState;
}  // namespace detail

enum class LoadSceneMode { Single, Additive };

class Scene {
public:
    int buildIndex() const { return build_index_; }
    int index() const { return build_index_; }
    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    // Roots in hierarchy order (a copy: safe to destroy while walking it).
    std::vector<SceneObject*> GetRootSceneObjects() const { return roots_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }
    int handle() const { return handle_; }

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

private:
    friend class SceneObject;
    friend class SceneManager;
    friend class Engine;
    friend class Transform;
    friend void DontDestroyOnLoad(SceneObject*);
    friend void DestroyImmediate(Object*);
    friend struct detail::CopyTree;
    friend struct detail::SceneLoader;
    friend struct detail::EngineState;

    Scene(int handle, int buildIndex, std::string name, bool loaded)
        : handle_(handle), build_index_(buildIndex), name_(std::move(name)), loaded_(loaded) {}
    void AddRoot(SceneObject* o);
    void RemoveRoot(SceneObject* o);

    int handle_;
    int build_index_;
    std::string name_;
    bool loaded_;
    bool unloading_ = false;  // its objects are being destroyed all at once
    std::vector<SceneObject*> roots_;
};

class SceneManager {
public:
    using SceneBuilder = std::function<void(Scene&)>;
    using SceneLoadedListener = std::function<void(Scene&, LoadSceneMode)>;
    using SceneUnloadedListener = std::function<void(Scene&)>;

    // Registers (or replaces the builder of) a scene; returns its build index.
    static int RegisterScene(std::string name, SceneBuilder builder);
    static bool HasScene(std::string_view name);
    static int sceneCountInBuildSettings();
    static std::string GetSceneNameByBuildIndex(int index);  // empty when out of range

    // False (with an error line) when the scene is not registered.
    static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Null (with an error line) when the scene is not registered. Loads run in request order.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Destroys the scene's objects; the last loaded scene cannot be unloaded.
    static bool UnloadScene(Scene& scene);

    static Scene& GetActiveScene();
    static bool SetActiveScene(Scene& scene);
    static int sceneCount();  // loaded scenes, the keep-alive one excluded
    static Scene* GetSceneAt(int index);
    static Scene* GetSceneByName(std::string_view name);
    // Where DontDestroyOnLoad puts objects.
    static Scene& keepAliveScene();

    static int AddSceneLoadedListener(SceneLoadedListener listener);
    static void RemoveSceneLoadedListener(int id);
    static int AddSceneUnloadedListener(SceneUnloadedListener listener);
    static void RemoveSceneUnloadedListener(int id);
};

}  // namespace velde
