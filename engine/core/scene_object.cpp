/*
 * Creates scene objects, works out whether they are active, runs the wake and sleep hooks of their
 * behaviours and finds objects by name, path or tag. Changes of state go through RefreshActive,
 * which passes them down the tree and calls WakeBehaviour or SleepBehaviour; those two keep the
 * engine's active and pending-start lists in step with the indices stored in each behaviour. Hooks
 * may destroy or switch objects, so state is checked again after them. Changes of shape raise one
 * global version number.
 */
#include "engine/core/scene_object.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene.h"

#include <algorithm>

namespace velde {

using detail::BusyScope;
using detail::CallHook;
using detail::CurrentState;

// The Transform is always component 0. The object is not yet listed in any scene or parent; the
// creating function does that.
SceneObject::SceneObject(std::string name, Scene* scene) : Object(std::move(name)), scene_(scene) {
    auto t = std::unique_ptr<Transform>(new Transform());
    t->owner_ = this;
    // The parameter was moved into the base class, so the name must be read back from the object.
    t->set_name(this->name());
    transform_ = t.get();
    components_.push_back(std::move(t));
}

namespace {
// One count for every engine: a cache made under one engine is never taken for another's.
uint64_t g_hierarchy_version = 1;
}  // namespace

void detail::TouchHierarchy() { ++g_hierarchy_version; }
uint64_t SceneObject::hierarchyVersion() { return g_hierarchy_version; }

SceneObject::~SceneObject() { detail::TouchHierarchy(); }

SceneObject* SceneObject::Create(std::string name, Transform* parent) {
    auto& s = CurrentState();
    if (parent && (!parent->alive() || parent->sceneObject()->destroying_)) {
        Log::Error("SceneObject '{0}' cannot be created under a destroyed parent; it becomes a root", name);
        parent = nullptr;
    }
    Scene* scene = parent ? parent->sceneObject()->scene_ : s.active_scene;
    auto* o = new SceneObject(std::move(name), scene);
    if (parent) {
        o->transform_->parent_ = parent;
        parent->children_.push_back(o->transform_);
        detail::TouchHierarchy();
    } else {
        scene->AddRoot(o);
    }
    // Needs the parent link or scene set above. Under an inactive parent, or in a scene still
    // being built, the object stays inactive for now.
    o->RefreshActive();
    return o;
}

// Without a RefreshActive call the object stays inactive, so components added to it do not wake.
SceneObject* SceneObject::CreateDetached(std::string name) {
    auto& s = CurrentState();
    auto* o = new SceneObject(std::move(name), s.detached);
    s.detached->AddRoot(o);
    return o;
}

bool SceneObject::isDetached() const { return scene_ && scene_ == CurrentState().detached; }

void SceneObject::SetActive(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    // During destruction only the flag is recorded; no hooks run from here.
    if (destroying_) return;
    BusyScope busy(CurrentState());
    RefreshActive();
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) {
        Log::Error("A layer must be in the range 0..31 (got {0} for '{1}')", layer, name());
        return;
    }
    layer_ = layer;
}

Component* SceneObject::GetComponentAt(int index) const {
    return index >= 0 && index < componentCount() ? components_[index].get() : nullptr;
}

// On refusal the component is freed with the unique_ptr. On an inactive object a behaviour is only
// stored, and wakes when RefreshActive first turns the object on.
Component* SceneObject::Attach(std::unique_ptr<Component> component, bool runLifecycle) {
    if (destroying_ || !alive()) {
        Log::Error("Cannot add a component to '{0}': it is being destroyed", name());
        return nullptr;
    }
    Component* c = component.get();
    c->owner_ = this;
    c->set_name(name());
    components_.push_back(std::move(component));
    detail::TouchHierarchy();
    auto* b = dynamic_cast<Behaviour*>(c);
    if (runLifecycle && b && active_in_hierarchy_) {
        BusyScope busy(CurrentState());
        Ref<Component> ref(c);
        WakeBehaviour(b);
        if (!ref) return nullptr;
    }
    return c;
}

void SceneObject::WakeBehaviour(Behaviour* b) {
    Ref<Behaviour> ref(b);
    if (!b->awakened_) {
        // Set before the call, so an Awake that switches its object off and on does not run a
        // second time. Awake runs even for a disabled behaviour.
        b->awakened_ = true;
        CallHook(b, "Awake", [b] { b->Awake(); });
        if (!ref) return;
    }
    SceneObject* o = b->sceneObject();
    // Awake may have disabled the behaviour, deactivated its object or already registered it
    // through a nested call, so all of this is tested afterwards.
    if (!b->enabled_ || b->active_index_ >= 0 || b->destroying_ || !o->active_in_hierarchy_) return;
    auto& s = CurrentState();
    b->active_index_ = static_cast<int32_t>(s.active.size());
    detail::TouchHierarchy();
    s.active.push_back(b);
    // The mask stays 0 until the behaviour has started. This list must grow together with
    // s.active, because one index serves both.
    s.active_hooks.push_back(b->started_ ? b->frame_hooks_ : 0);
    if (!b->started_ && b->start_index_ < 0) {
        b->start_index_ = static_cast<int32_t>(s.pending_start.size());
        s.pending_start.push_back(b);
    }
    // Called last, so an OnEnable that disables its own behaviour finds valid indices for
    // SleepBehaviour to undo.
    CallHook(b, "OnEnable", [b] { b->OnEnable(); });
}

void SceneObject::SleepBehaviour(Behaviour* b) {
    auto& s = CurrentState();
    if (b->active_index_ < 0) return;
    // Slots are emptied, not erased, to keep other stored indices right: sleeping B in {A, B, C}
    // leaves {A, null, C}, and C is still at 2.
    s.active[b->active_index_] = nullptr;
    s.active_hooks[b->active_index_] = 0;
    b->active_index_ = -1;
    detail::TouchHierarchy();
    ++s.active_holes;
    // Put to sleep before it started, the behaviour leaves the start queue; the next wake queues
    // it again.
    if (b->start_index_ >= 0) {
        s.pending_start[b->start_index_] = nullptr;
        b->start_index_ = -1;
    }
    CallHook(b, "OnDisable", [b] { b->OnDisable(); });
}

void SceneObject::RefreshActive() {
    Transform* parent = transform_->parent_;
    // Reads the parent's stored flag, so parents must be refreshed before children.
    const bool now =
        active_self_ && !destroying_ &&
        (parent ? parent->sceneObject()->active_in_hierarchy_ : (scene_ && scene_->loaded_));
    // No change ends the walk for the whole subtree. If A is switched on, with child B set active
    // and grandchild C set inactive, A and B wake while C and all below it are left alone.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    detail::TouchHierarchy();
    Ref<SceneObject> self(this);
    // Goes by index because a hook may add components and move the vector's storage. One added
    // that way is reached too, but WakeBehaviour skips it if it is already registered.
    for (size_t i = 0; i < components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(components_[i].get());
        if (!b) continue;
        if (now) {
            WakeBehaviour(b);
        } else {
            SleepBehaviour(b);
            if (self) b->StopAllTasks();
        }
        // A hook that destroyed this object, or flipped it again, has done the rest.
        if (!self || active_in_hierarchy_ != now) return;
    }
    // Hooks may reorder or re-parent children, so a copy is walked and each child is checked to
    // still belong here.
    auto children = transform_->children_;
    for (Transform* child : children) {
        Ref<Transform> ref(child);
        if (ref && child->parent_ == transform_) child->sceneObject()->RefreshActive();
        if (!self || active_in_hierarchy_ != now) return;
    }
}

// Rewrites only the scene pointers of the subtree; root lists and active state are left to the
// caller.
void SceneObject::SetScene(Scene* scene) {
    scene_ = scene;
    for (Transform* child : transform_->children_) child->sceneObject()->SetScene(scene);
}

void SceneObject::MarkTreeDestroyed() {
    // Components, the Transform among them, are killed before the object itself is marked.
    for (auto& c : components_) c->Kill();
    MarkDestroyed();
}

namespace {

SceneObject* FindActiveIn(SceneObject* o, std::string_view name) {
    // An inactive object has no active descendants, so the whole branch can be skipped.
    if (!o->activeInHierarchy()) return nullptr;
    if (o->name() == name) return o;
    for (Transform* child : o->transform()->children())
        if (SceneObject* found = FindActiveIn(child->sceneObject(), name)) return found;
    return nullptr;
}

template <typename Visit>
void ForEachActive(SceneObject* o, Visit& visit) {
    if (!o->activeInHierarchy()) return;
    visit(o);
    for (Transform* child : o->transform()->children()) ForEachActive(child->sceneObject(), visit);
}

// Loaded scenes in load order, then the keep-alive scene; the detached one is left out, so
// searches do not return templates.
std::vector<Scene*> SearchedScenes() {
    auto& s = CurrentState();
    std::vector<Scene*> scenes = s.loaded;
    scenes.push_back(s.keep_alive);
    return scenes;
}

}  // namespace

SceneObject* SceneObject::Find(std::string_view name) {
    if (name.empty()) return nullptr;
    const auto slash = name.find('/');
    if (slash == std::string_view::npos) {
        for (Scene* scene : SearchedScenes())
            for (SceneObject* root : scene->GetRootSceneObjects())
                if (SceneObject* found = FindActiveIn(root, name)) return found;
        return nullptr;
    }
    // A path: the first part names a root ("/Root/...") or any active object.
    const bool fromRoot = slash == 0;
    // "/Root/Arm/Hand" gives first "Root" and tail "Arm/Hand"; "/Root" has no second slash, so the
    // tail is empty and the head itself is the answer.
    std::string_view rest = fromRoot ? name.substr(1) : name;
    const auto cut = rest.find('/');
    std::string_view first = rest.substr(0, cut);
    std::string_view tail = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    std::vector<SceneObject*> heads;
    for (Scene* scene : SearchedScenes())
        for (SceneObject* root : scene->GetRootSceneObjects()) {
            if (fromRoot) {
                if (root->activeInHierarchy() && root->name() == first) heads.push_back(root);
            } else {
                auto collect = [&](SceneObject* o) {
                    if (o->name() == first) heads.push_back(o);
                };
                ForEachActive(root, collect);
            }
        }
    // Several objects may share the first name, so each is tried until one leads to an active
    // object.
    for (SceneObject* head : heads) {
        Transform* t = tail.empty() ? head->transform() : head->transform()->Find(tail);
        if (t && t->sceneObject()->activeInHierarchy()) return t->sceneObject();
    }
    return nullptr;
}

// Collects every match before taking the first, so it costs as much as the full search.
SceneObject* SceneObject::FindWithTag(std::string_view tag) {
    auto found = FindSceneObjectsWithTag(tag);
    return found.empty() ? nullptr : found.front();
}

// Finds active objects only, scene by scene, each parent before its children.
std::vector<SceneObject*> SceneObject::FindSceneObjectsWithTag(std::string_view tag) {
    std::vector<SceneObject*> found;
    auto collect = [&](SceneObject* o) {
        if (o->CompareTag(tag)) found.push_back(o);
    };
    for (Scene* scene : SearchedScenes())
        for (SceneObject* root : scene->GetRootSceneObjects()) ForEachActive(root, collect);
    return found;
}

}  // namespace velde
