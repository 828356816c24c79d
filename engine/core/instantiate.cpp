#include "engine/core/instantiate.h"

#include "engine/core/engine_state.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

#include <typeinfo>

namespace velde {

using detail::BusyScope;
using detail::CurrentState;

namespace detail {

// Copies an object tree without running any hook; the copy starts inactive in the
// hierarchy (RefreshActive wakes it once placed).
struct CopyTree {
    static SceneObject* Copy(const SceneObject& src, Transform* parent, RefRemap& remap) {
        SceneObject* copy = parent ? SceneObject::Create(src.name(), parent) : nullptr;
        if (!copy) {
            copy = SceneObject::CreateDetached(src.name());
        }
        remap.Map(&src, copy);
        remap.Map(src.transform(), copy->transform());
        copy->active_self_ = src.active_self_;
        copy->layer_ = src.layer_;
        copy->tag_ = src.tag_;
        Transform* t = copy->transform();
        t->SetLocalPosition(src.transform()->localPosition());
        t->SetLocalRotation(src.transform()->localRotation());
        t->SetLocalScale(src.transform()->localScale());
        for (size_t i = 1; i < src.components_.size(); ++i) {
            const Component& c = *src.components_[i];
            std::unique_ptr<Component> clone = c.Clone();
            if (!clone) {
                Log::Warning("Instantiate: a component of '{0}' ({1}) cannot be copied and is left out",
                             src.name(), typeid(c).name());
                continue;
            }
            remap.Map(&c, clone.get());
            copy->Attach(std::move(clone), false);
        }
        for (Transform* child : src.transform()->children()) Copy(*child->sceneObject(), t, remap);
        return copy;
    }

    // Copies the original as a detached tree, then moves it under the parent (or into the
    // active scene), which wakes it.
    static SceneObject* CopyDetached(const SceneObject& original) {
        // The copy is built in the detached scene so no hook runs before it is complete.
        RefRemap remap;
        SceneObject* copy = Copy(original, nullptr, remap);
        remap.Finish();  // references into the original tree now name the copies
        copy->set_name(original.name() + "(Clone)");
        for (auto& c : copy->components_) c->set_name(copy->name());
        return copy;
    }

    static void Place(SceneObject* copy, Transform* parent) {
        auto& s = CurrentState();
        Transform* t = copy->transform();
        if (parent) {
            t->SetParent(parent, false);
        } else {
            // Becomes a root of the active scene.
            s.detached->RemoveRoot(copy);
            s.active_scene->AddRoot(copy);
            copy->SetScene(s.active_scene);
            copy->RefreshActive();
        }
    }
};

}  // namespace detail

using detail::CopyTree;

SceneObject* Instantiate(const SceneObject& original, Transform* parent, bool instantiateInWorldSpace) {
    if (!original.alive()) return nullptr;
    BusyScope busy(CurrentState());
    const glm::vec3 worldPosition = original.transform()->position();
    const glm::quat worldRotation = original.transform()->rotation();
    SceneObject* copy = CopyTree::CopyDetached(original);
    Transform* t = copy->transform();
    if (!parent || instantiateInWorldSpace) {
        // Placed where the original is in the world.
        t->SetLocalPosition(worldPosition);
        t->SetLocalRotation(worldRotation);
        t->SetLocalScale(original.transform()->lossyScale());
        if (parent) {
            t->SetParent(parent, true);
            return copy;
        }
    }
    CopyTree::Place(copy, parent);
    return copy;
}

SceneObject* Instantiate(const SceneObject& original, const glm::vec3& position, const glm::quat& rotation,
                         Transform* parent) {
    if (!original.alive()) return nullptr;
    BusyScope busy(CurrentState());
    SceneObject* copy = CopyTree::CopyDetached(original);
    Transform* t = copy->transform();
    t->SetLocalPosition(position);
    t->SetLocalRotation(rotation);
    if (parent) {
        const glm::vec3 scale = t->localScale();
        t->SetParent(parent, true);
        t->SetLocalScale(scale);
    } else {
        CopyTree::Place(copy, nullptr);
    }
    return copy;
}

}  // namespace velde
