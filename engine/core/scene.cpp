/*
 * Keeps the scene registry, the list of loaded scenes and the queue of load requests, all held in
 * the current EngineState. The public load calls check the registration, then run the loader at
 * once or, inside a frame, queue a request for ProcessSceneRequests. A Single load empties the old
 * scenes first; the builder then fills the new scene while it still counts as not loaded, so
 * nothing wakes until the build has ended. Listeners hear of the scene last.
 */
#include "engine/core/scene.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace velde {

using detail::BusyScope;
using detail::CurrentState;
using detail::EngineState;

void Scene::AddRoot(SceneObject* o) {
    roots_.push_back(o);
    detail::TouchHierarchy();
}

void Scene::RemoveRoot(SceneObject* o) {
    // Search from the back: the newest roots are the likeliest to go.
    auto it = std::find(roots_.rbegin(), roots_.rend(), o);
    // A reverse iterator's base() lies one past its element, so the step forward is needed to
    // erase the right one: with roots {A, B, C} and B found, it.base() is C and
    // std::next(it).base() is B.
    if (it != roots_.rend()) roots_.erase(std::next(it).base());
    detail::TouchHierarchy();
}

namespace detail {

struct SceneLoader {
    // The position found is the build index; -1 means not registered.
    static int FindIndex(EngineState& s, std::string_view name) {
        for (size_t i = 0; i < s.registry.size(); ++i)
            if (s.registry[i].name == name) return static_cast<int>(i);
        return -1;
    }

    static void DestroyObjects(EngineState& s, Scene& scene) {
        scene.unloading_ = true;
        // Walks a copy, so changes to roots_ during the destruction cannot invalidate the loop.
        auto roots = scene.roots_;
        for (SceneObject* o : roots) DestroyImmediate(o);
        scene.roots_.clear();
        detail::TouchHierarchy();
        scene.unloading_ = false;
        (void)s;
    }

    // A failing listener is logged and the others still hear of the scene, like frame hooks.
    template <typename Fn>
    static void Notify(const char* what, const Scene& scene, Fn&& call) {
        try {
            call();
        } catch (...) {
            LogFailure(fmt::format("A scene-{0} listener of '{1}'", what, scene.name_), std::current_exception());
        }
    }

    // The scene stays in the loaded list while its objects are destroyed, and has left it, with
    // loaded_ false, when the listeners run. The active scene is not changed here; each caller
    // picks the next one.
    static void Unload(EngineState& s, Scene& scene) {
        DestroyObjects(s, scene);
        scene.loaded_ = false;
        std::erase(s.loaded, &scene);
        // Iterating a copy lets a listener add or remove listeners: one removed midway is still
        // called this round, one added waits for the next unload.
        auto listeners = s.unloaded_listeners;
        for (auto& entry : listeners) Notify("unloaded", scene, [&] { entry.second(scene); });
    }

    // Builds the scene, wakes its objects, then notifies.
    static Scene& Load(EngineState& s, int index, LoadSceneMode mode) {
        BusyScope busy(s);
        if (mode == LoadSceneMode::Single) {
            // Unload erases from s.loaded, hence the copy.
            auto loaded = s.loaded;
            for (Scene* scene : loaded) Unload(s, *scene);
        }
        // Taken after the unloads, whose listeners may register scenes and so move the registry's
        // storage.
        const RegisteredScene& entry = s.registry[index];
        Scene* scene = s.NewScene(index, entry.name, false);
        s.loaded.push_back(scene);
        // Objects the builder creates land in this scene; they wake once it is loaded.
        Scene* previousActive = s.active_scene;
        s.active_scene = scene;
        // Copied because the builder may itself call RegisterScene, which could replace the very
        // function being run.
        auto builder = entry.builder;
        try {
            if (builder) builder(*scene);
        } catch (...) {
            // A builder that throws does not cancel the load: the scene goes on with whatever
            // objects were made so far.
            LogFailure(fmt::format("Building scene '{0}'", scene->name_), std::current_exception());
        }
        // An additive load hands the active role back, unless no loaded scene held it before; then
        // the new scene keeps it.
        if (mode == LoadSceneMode::Additive && previousActive && previousActive->loaded_)
            s.active_scene = previousActive;
        // Must come before the loop, since RefreshActive lets a root become active only when its
        // scene is loaded.
        scene->loaded_ = true;
        for (SceneObject* root : scene->GetRootSceneObjects())
            if (root->alive()) root->RefreshActive();
        auto listeners = s.loaded_listeners;
        for (auto& entry : listeners) Notify("loaded", *scene, [&] { entry.second(*scene, mode); });
        return *scene;
    }
};

// Only async requests can be held; plain ones run even behind a held load. With async A held, then
// plain B, then async C, B loads now while A and C stay queued in that order at 0.9. Requests
// queued by builders or listeners wait for the next call, so a scene that reloads itself cannot
// loop here.
void ProcessSceneRequests(EngineState& s) {
    if (s.scene_requests.empty()) return;
    auto requests = std::move(s.scene_requests);
    s.scene_requests.clear();
    std::vector<SceneRequest> held;
    bool blocked = false;
    for (auto& r : requests) {
        if (r.op) {
            // A held-back load keeps the async loads behind it waiting too.
            if (blocked || !r.op->allowSceneActivation) {
                r.op->SetProgress(0.9f);
                blocked = true;
                held.push_back(std::move(r));
                continue;
            }
            SceneLoader::Load(s, r.build_index, r.mode);
            r.op->SetProgress(1.0f);
            // Reached even when the builder threw, since Load logs that and returns normally.
            r.op->Complete();
        } else {
            SceneLoader::Load(s, r.build_index, r.mode);
        }
    }
    // Requests made while loading go after the held ones.
    held.insert(held.end(), std::make_move_iterator(s.scene_requests.begin()),
                std::make_move_iterator(s.scene_requests.end()));
    s.scene_requests = std::move(held);
}

// Empties the scenes without Unload, so no unloaded listener is called and the loaded list stays
// as it is. Kept objects go after those of the loaded scenes, and templates last.
void DestroyAllScenes(EngineState& s) {
    auto loaded = s.loaded;
    for (Scene* scene : loaded) SceneLoader::DestroyObjects(s, *scene);
    SceneLoader::DestroyObjects(s, *s.keep_alive);
    SceneLoader::DestroyObjects(s, *s.detached);
}

}  // namespace detail

using detail::SceneLoader;

int SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
    auto& s = CurrentState();
    const int existing = SceneLoader::FindIndex(s, name);
    if (existing >= 0) {
        // Replacing in place keeps the build index, so requests already queued for it stay valid
        // and will use the new builder.
        s.registry[existing].builder = std::move(builder);
        return existing;
    }
    s.registry.push_back({std::move(name), std::move(builder)});
    return static_cast<int>(s.registry.size()) - 1;
}

bool SceneManager::HasScene(std::string_view name) { return SceneLoader::FindIndex(CurrentState(), name) >= 0; }

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(CurrentState().registry.size()); }

std::string SceneManager::GetSceneNameByBuildIndex(int index) {
    auto& s = CurrentState();
    return index >= 0 && index < static_cast<int>(s.registry.size()) ? s.registry[index].name : std::string();
}

namespace {

int ResolveOrLog(EngineState& s, std::string_view name) {
    const int index = SceneLoader::FindIndex(s, name);
    if (index < 0) Log::Error("Scene '{0}' couldn't be loaded because it has not been registered", name);
    return index;
}

bool ValidIndex(EngineState& s, int index) {
    if (index >= 0 && index < static_cast<int>(s.registry.size())) return true;
    Log::Error("Scene with build index {0} couldn't be loaded because it has not been registered", index);
    return false;
}

// True means the request was accepted, not that the builder succeeded. Inside a frame it is queued
// with a null operation; otherwise the builder and listeners have run by the time this returns.
bool LoadByIndex(EngineState& s, int index, LoadSceneMode mode) {
    if (!ValidIndex(s, index)) return false;
    if (s.in_frame)
        s.scene_requests.push_back({index, mode, nullptr});
    else
        SceneLoader::Load(s, index, mode);
    return true;
}

// Queues even between frames, unlike LoadByIndex. The caller and the request share the operation,
// so dropping the returned pointer does not cancel the load.
std::shared_ptr<AsyncOperation> LoadAsyncByIndex(EngineState& s, int index, LoadSceneMode mode) {
    if (!ValidIndex(s, index)) return nullptr;
    auto op = std::make_shared<AsyncOperation>();
    s.scene_requests.push_back({index, mode, op});
    return op;
}

}  // namespace

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto& s = CurrentState();
    const int index = ResolveOrLog(s, name);
    return index >= 0 && LoadByIndex(s, index, mode);
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    return LoadByIndex(CurrentState(), buildIndex, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    auto& s = CurrentState();
    const int index = ResolveOrLog(s, name);
    return index >= 0 ? LoadAsyncByIndex(s, index, mode) : nullptr;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    return LoadAsyncByIndex(CurrentState(), buildIndex, mode);
}

bool SceneManager::UnloadScene(Scene& scene) {
    auto& s = CurrentState();
    if (!scene.loaded_ || &scene == s.keep_alive || &scene == s.detached) return false;
    if (s.loaded.size() <= 1) {
        Log::Warning("Unloading the last loaded scene '{0}' is not supported", scene.name());
        return false;
    }
    BusyScope busy(s);
    SceneLoader::Unload(s, scene);
    // The count check above left another scene to fall back on. Unloaded listeners run before this
    // line and still see the old scene as active.
    if (s.active_scene == &scene) s.active_scene = s.loaded.front();
    return true;
}

Scene& SceneManager::GetActiveScene() { return *CurrentState().active_scene; }

// Decides where new parentless objects go. A scene still being built is refused, as its loaded_ is
// false.
bool SceneManager::SetActiveScene(Scene& scene) {
    auto& s = CurrentState();
    if (!scene.loaded_ || &scene == s.keep_alive || &scene == s.detached) return false;
    s.active_scene = &scene;
    return true;
}

int SceneManager::sceneCount() { return static_cast<int>(CurrentState().loaded.size()); }

// The index is a place in load order, not a build index, and shifts when an earlier scene is
// unloaded.
Scene* SceneManager::GetSceneAt(int index) {
    auto& s = CurrentState();
    return index >= 0 && index < static_cast<int>(s.loaded.size()) ? s.loaded[index] : nullptr;
}

// The same scene can be loaded additively more than once; the earliest loaded match wins.
Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (Scene* scene : CurrentState().loaded)
        if (scene->name() == name) return scene;
    return nullptr;
}

Scene& SceneManager::keepAliveScene() { return *CurrentState().keep_alive; }

int SceneManager::AddSceneLoadedListener(SceneLoadedListener listener) {
    auto& s = CurrentState();
    // Both listener kinds draw ids from one counter, so an id given to the wrong Remove call
    // matches nothing.
    s.loaded_listeners.emplace_back(++s.next_listener_id, std::move(listener));
    return s.next_listener_id;
}

void SceneManager::RemoveSceneLoadedListener(int id) {
    std::erase_if(CurrentState().loaded_listeners, [id](auto& p) { return p.first == id; });
}

int SceneManager::AddSceneUnloadedListener(SceneUnloadedListener listener) {
    auto& s = CurrentState();
    s.unloaded_listeners.emplace_back(++s.next_listener_id, std::move(listener));
    return s.next_listener_id;
}

void SceneManager::RemoveSceneUnloadedListener(int id) {
    std::erase_if(CurrentState().unloaded_listeners, [id](auto& p) { return p.first == id; });
}

}  // namespace velde
