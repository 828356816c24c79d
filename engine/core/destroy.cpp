/*
 * Takes objects out of the world in two stages: Destroy only queues a reference, while
 * DestroyImmediate runs the hooks, unlinks the target and hands its memory to the graveyard. The
 * end-of-frame pass feeds the queue back into DestroyImmediate. The graveyard is emptied when the
 * outermost BusyScope closes, so hooks still on the stack keep valid pointers. DontDestroyOnLoad
 * instead moves a root to another scene.
 */
#include "engine/core/destroy.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

#include <algorithm>

namespace velde {

using detail::BusyScope;
using detail::CallHook;
using detail::CurrentState;


void Destroy(Object* object) {
    if (!object || !object->alive()) return;
    auto& s = CurrentState();
    if (auto* o = dynamic_cast<SceneObject*>(object)) {
        // A repeated Destroy is dropped here, so the object enters the queue once.
        if (o->destroy_queued_) return;
        o->destroy_queued_ = true;
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (c->destroy_queued_) return;
        c->destroy_queued_ = true;
    }
    s.pending_destroy.emplace_back(object);
}

namespace {

// Parents precede their children: a root A with children B and C, and D under B, yields A, B, D,
// C. The hooks below run in that order.
void CollectTree(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (Transform* child : o->transform()->children()) CollectTree(child->sceneObject(), out);
}

}  // namespace

void DestroyImmediate(Object* object) {
    if (!object || !object->alive()) return;
    auto& s = CurrentState();
    detail::TouchHierarchy();
    BusyScope busy(s);

    if (auto* root = dynamic_cast<SceneObject*>(object)) {
        if (root->destroying_) return;
        std::vector<SceneObject*> tree;
        CollectTree(root, tree);
        // The whole tree is marked before any hook runs, so a hook that destroys one of these
        // objects returns at the check above instead of starting a second teardown.
        for (SceneObject* o : tree) o->destroying_ = true;
        // OnDisable for the whole tree, then OnDestroy, each in hierarchy order.
        for (SceneObject* o : tree) {
            o->active_in_hierarchy_ = false;
            for (auto& c : o->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
                    c->destroying_ = true;
                    SceneObject::SleepBehaviour(b);
                    b->StopAllTasks();
                }
        }
        // Components are reached by index because OnDestroy may destroy a plain component, which
        // erases from this list and would invalidate iterators.
        for (SceneObject* o : tree)
            for (size_t i = 0; i < o->components_.size(); ++i)
                if (auto* b = dynamic_cast<Behaviour*>(o->components_[i].get())) {
                    b->StopAllTasks();
                    if (b->awakened_) CallHook(b, "OnDestroy", [b] { b->OnDestroy(); });
                    b->StopAllTasks();  // tasks OnDestroy may have tried to start
                }
        // Only the root is unlinked; links inside the tree stay, as its members go together.
        if (Transform* parent = root->transform_->parent_) {
            std::erase(parent->children_, root->transform_);
            root->transform_->parent_ = nullptr;
        } else if (root->scene_ && !root->scene_->unloading_) {
            root->scene_->RemoveRoot(root);
        }
        for (SceneObject* o : tree) {
            o->MarkTreeDestroyed();
            // The graveyard takes ownership of the raw pointer here.
            s.graveyard.emplace_back(o);
        }
        return;
    }

    if (auto* c = dynamic_cast<Component*>(object)) {
        SceneObject* owner = c->sceneObject();
        if (dynamic_cast<Transform*>(c)) {
            Log::Error("Can't destroy the Transform of '{0}'; destroy the scene object instead",
                       owner ? owner->name() : c->name());
            return;
        }
        if (c->destroying_) return;
        c->destroying_ = true;
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            SceneObject::SleepBehaviour(b);
            b->StopAllTasks();
            if (b->awakened_) CallHook(b, "OnDestroy", [b] { b->OnDestroy(); });
            b->StopAllTasks();
        }
        c->Kill();
        if (owner) {
            auto& list = owner->components_;
            auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
            if (it != list.end()) {
                // Moved out before the erase, so a component destroying itself from its own hook
                // outlives that call.
                s.graveyard.push_back(std::move(*it));
                list.erase(it);
            }
        }
        return;
    }

    Log::Warning("DestroyImmediate: '{0}' is not a scene object or component; nothing to do", object->name());
}

void DontDestroyOnLoad(SceneObject* object) {
    if (!object || !object->alive() || object->destroying_) return;
    if (object->transform_->parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects; '{0}' has a parent", object->name());
        return;
    }
    auto& s = CurrentState();
    if (object->scene_ == s.keep_alive) return;
    if (object->scene_) object->scene_->RemoveRoot(object);
    s.keep_alive->AddRoot(object);
    object->SetScene(s.keep_alive);
    BusyScope busy(s);
    object->RefreshActive();
}

}  // namespace velde
