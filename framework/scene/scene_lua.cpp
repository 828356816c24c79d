// Touching the world and physical contacts for the scripts. Every behaviour reports to
// methods the scripts define on its class table:
//
//   function TouchPhysicsController:OnHitSelect(position) ... end
//   function ColliderController:OnTriggerEnter(other) ... end
//   controller:SetRaycastLayerMask({"SceneObject"}); controller:EnableRaycastCheck(true)
//   ObjectHandleUtils.SetConstraints(go, true, false, false, false, true, false)
#include "framework/scene/scene_lua.h"

#include "engine/content/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/register.h"
#include "framework/scene/camera_controller_lua.h"
#include "framework/scene/collider_controllers.h"
#include "framework/scene/math_util_grid.h"
#include "framework/scene/nav_lua.h"
#include "framework/scene/object_handle_utils_physics.h"
#include "framework/scene/physics_controller.h"
#include "framework/scene/scene_input.h"
#include "framework/scene/touch_physics_controller.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "framework/base/script_values.h"
#include "lua/binding.h"

#include <array>

namespace Framework {

// Makes the scene behaviours known to the component registry by name, each with the members that
// are open to it as named fields. The strings are separate from the C++ names, so renaming a
// member does not change the name it is registered under.
void RegisterSceneComponents() {
    using velde::ComponentRegistry;
    velde::RegisterPhysicsTypes();
    // Layer names are applied this early so that later lookups find them; SceneInput::Layer
    // applies the record again for a name it still cannot find.
    SceneInput::ApplyLayerSettings();
    RegisterNavComponents();
    RegisterCameraComponents();

    using T = TouchPhysicsController;
    // These fields match, one for one, the script events that RegisterSceneBindings declares for
    // this class. A new event needs an entry in both places.
    ComponentRegistry::Register<T>("TouchPhysicsController")
        .Field("_onHitSelect", &T::_onHitSelect)
        .Field("_onHitTouch", &T::_onHitTouch)
        .Field("_onHitExcute", &T::_onHitExcute)
        .Field("_onHitOther", &T::_onHitOther)
        .Field("_onHitUI", &T::_onHitUI)
        .Field("_onTouchClick", &T::_onTouchClick)
        .Field("_onReleaseClick", &T::_onReleaseClick);
    using P = PhysicsController;
    // Only the settings are registered. The body reference, the waiting values with their flags
    // and the hit lists are run-time state and stay out. _hitLayMask is the raw bit mask here,
    // whereas scripts hand layer names to SetRaycastLayerMask.
    ComponentRegistry::Register<P>("PhysicsController")
        .Field("raycastObject", &P::raycastObject)
        .Field("raycastRadio", &P::raycastRadio)
        .Field("_enableRaycastCheck", &P::_enableRaycastCheck)
        .Field("_raycastLength", &P::_raycastLength)
        .Field("_raycastOffsetY", &P::_raycastOffsetY)
        .Field("_hitLayMask", &P::_hitLayMask)
        .Field("_onClearSelect", &P::_onClearSelect);
    // The field holds the name of the script method to raise, "OnHitSelect" by default.
    // CallOnHitSelect passes whatever it holds to RaiseScriptEvent, so a different value sends the
    // selection to another method.
    ComponentRegistry::Register<SelectController>("SelectController").Field("_onHitSelect", &SelectController::_onHitSelect);
    using C = ColliderController;
    ComponentRegistry::Register<C>("ColliderController")
        .Field("_onCollisionEnter", &C::_onCollisionEnter)
        .Field("_onCollisionExit", &C::_onCollisionExit)
        .Field("_onTriggerEnter", &C::_onTriggerEnter)
        .Field("_onTriggerExit", &C::_onTriggerExit);
    using C2 = Collider2DController;
    ComponentRegistry::Register<C2>("Collider2DController")
        .Field("_onCollisionEnter2D", &C2::_onCollisionEnter2D)
        .Field("_onCollisionExit2D", &C2::_onCollisionExit2D)
        .Field("_onTriggerEnter2D", &C2::_onTriggerEnter2D)
        .Field("_onTriggerExit2D", &C2::_onTriggerExit2D);
    using I = ItemCollisionController;
    // Mind the suffixes: the plain names belong to 2D trigger overlaps and those ending in 3D to
    // 3D collisions, as the event declarations below show.
    ComponentRegistry::Register<I>("ItemCollisionController")
        .Field("_onCollision", &I::_onCollision)
        .Field("_onCollisionExit", &I::_onCollisionExit)
        .Field("_onCollision3D", &I::_onCollision3D)
        .Field("_onCollisionExit3D", &I::_onCollisionExit3D);
    // Portal registers no fields; its one script event is declared with the bindings.
    ComponentRegistry::Register<Portal>("Portal");
    // SceneGrid exposes plain layout data here, and the Class calls in RegisterSceneBindings do
    // not include it.
    ComponentRegistry::Register<SceneGrid>("SceneGrid")
        .Field("col", &SceneGrid::col)
        .Field("row", &SceneGrid::row)
        .Field("unit", &SceneGrid::unit)
        .Field("gridY", &SceneGrid::gridY)
        .Field("startPoint", &SceneGrid::startPoint)
        .Field("_roadRow", &SceneGrid::_roadRow);
}

// Sets up the scene side of scripting: first the component types, then the classes with their
// methods and events. Method entries are there for scripts to call. ScriptEvent entries describe
// methods the scripts define themselves, with their parameters and a line on when each is raised.
void RegisterSceneBindings(velde::lua::State& state) {
    using velde::lua::Class;
    // Done from here, so a caller that registers the bindings needs no separate call for the
    // components.
    RegisterSceneComponents();
    RegisterNavBindings(state);
    RegisterCameraBindings(state);

    // OnHitUI and OnReleaseClick pass no arguments, while the other five events pass a position. A
    // handler that needs the point of release therefore belongs in OnHitExcute.
    Class<TouchPhysicsController>(state, "TouchPhysicsController")
        .Base<velde::Behaviour>()
        .Method("GetInputPosition", &TouchPhysicsController::GetInputPosition)
        .ScriptEvent("OnHitUI", {}, "a ray hit a \"SceneObject\"-layer object tagged \"SceneObjectUI\"")
        .ScriptEvent("OnHitOther", {{"position", "Vector3"}}, "a ray hit something with nothing to pick")
        .ScriptEvent("OnTouchClick", {{"position", "Vector3"}}, "the first step of a touch that picks something")
        .ScriptEvent("OnHitSelect", {{"position", "Vector3"}}, "the first pick of a touch, after OnTouchClick")
        .ScriptEvent("OnHitTouch", {{"position", "Vector3"}}, "every step of a touch: the ground-plane point")
        .ScriptEvent("OnHitExcute", {{"position", "Vector3"}}, "release: the last ground-plane point")
        .ScriptEvent("OnReleaseClick", {}, "release, after OnHitExcute");

    // CallOnHitSelect is open to scripts too, so a script can raise the selection event by hand,
    // just as PhysicsController does. As true is sent on every physics step while a ray hits, a
    // handler for OnHitSelect has to cope with repeats.
    Class<SelectController>(state, "SelectController")
        .Base<velde::Behaviour>()
        .Method("CallOnHitSelect", &SelectController::CallOnHitSelect, {"isSelect"})
        .ScriptEvent("OnHitSelect", {{"isSelect", "boolean"}}, "a feeler ray keeps hitting (true) or left (false)");

    using P = PhysicsController;
    // SetVelocity, SetRotation and EnableKinematic can be called before Awake, as they hold their
    // values until the body is there; GetRotation gives the identity until then, even if a
    // rotation is waiting. raycastObject is read as a copy of the list, so a changed list must be
    // assigned back to take effect. Objects pair with raycastRadio by position: with the default
    // four entries, a fifth object gets factor 1.
    Class<P>(state, "PhysicsController")
        .Base<velde::Behaviour>()
        .Method("SetVelocity", &P::SetVelocity, {"x", "y", "z"})
        .Method("SetRotation", &P::SetRotation, {"rotation"})
        .Method("GetRotation", &P::GetRotation)
        .Method("EnableKinematic", &P::EnableKinematic, {"enable"})
        .Method("EnableRaycastCheck", &P::EnableRaycastCheck, {"enable"})
        .Method("SetRaycastLength", &P::SetRaycastLength, {"length"})
        .Method("SetRaycastLayerMask", &P::SetRaycastLayerMask, {"maskNames"})
        .Property(
            "raycastObject", [](const P& p) { return p.raycastObject; },
            [](P& p, std::vector<velde::Ref<velde::SceneObject>> objects) { p.raycastObject = std::move(objects); })
        .ScriptEvent("OnClearSelect", {}, "the feeler rays found nothing this step, or were switched off");

    // Handlers receive the other scene object, with no contact point or force.
    Class<ColliderController>(state, "ColliderController")
        .Base<velde::Behaviour>()
        .ScriptEvent("OnCollisionEnter", {{"other", "SceneObject"}}, "a 3D collision began")
        .ScriptEvent("OnCollisionExit", {{"other", "SceneObject"}}, "a 3D collision ended")
        .ScriptEvent("OnTriggerEnter", {{"other", "SceneObject"}}, "a 3D trigger overlap began")
        .ScriptEvent("OnTriggerExit", {{"other", "SceneObject"}}, "a 3D trigger overlap ended");
    // The 2D suffix keeps these names apart from those of ColliderController.
    Class<Collider2DController>(state, "Collider2DController")
        .Base<velde::Behaviour>()
        .ScriptEvent("OnCollisionEnter2D", {{"other", "SceneObject"}}, "a 2D collision began")
        .ScriptEvent("OnCollisionExit2D", {{"other", "SceneObject"}}, "a 2D collision ended")
        .ScriptEvent("OnTriggerEnter2D", {{"other", "SceneObject"}}, "a 2D trigger overlap began")
        .ScriptEvent("OnTriggerExit2D", {{"other", "SceneObject"}}, "a 2D trigger overlap ended");
    // OnCollisionExit ends a 2D trigger overlap here, but a 3D collision in ColliderController, so
    // a handler copied from one class to the other changes its meaning.
    Class<ItemCollisionController>(state, "ItemCollisionController")
        .Base<velde::Behaviour>()
        .ScriptEvent("OnCollision3D", {{"other", "SceneObject"}}, "a 3D collision with a \"SceneObject\"-layer object began")
        .ScriptEvent("OnCollisionExit3D", {{"other", "SceneObject"}}, "that collision ended")
        .ScriptEvent("OnCollision", {{"other", "SceneObject"}}, "a 2D trigger overlap began")
        .ScriptEvent("OnCollisionExit", {{"other", "SceneObject"}}, "a 2D trigger overlap ended");
    Class<Portal>(state, "Portal")
        .Base<velde::Behaviour>()
        .ScriptEvent("OnPlayerPortal", {{"portal", "SceneObject"}}, "a \"Portal\"-layer collider entered the trigger");

    // The UI classes the outline helpers take (the UI's bindings may declare more of them).
    Class<velde::ui::Outline>(state, "Outline").Base<velde::Behaviour>();
    // Graphic is declared ahead of Text, which names it as its base class.
    Class<velde::ui::Graphic>(state, "Graphic").Base<velde::Behaviour>();
    Class<velde::ui::Text>(state, "Text").Base<velde::ui::Graphic>();

    using U = ::ObjectHandleUtils;
    // The leading :: in U matters: inside Framework the plain name would find
    // Framework::ObjectHandleUtils, which has only CancelBoxColliders, and the other entries would
    // not compile. Static entries are called with a dot and no instance. The two outline functions
    // go through lambdas that accept a ScriptColor and hand it on as the glm::vec4 the helpers
    // expect.
    Class<U>(state, "ObjectHandleUtils")
        .Static("CancelWheelCollider", &U::CancelWheelCollider, {"obj"})
        .Static("CancelTerrainCollider", &U::CancelTerrainCollider, {"obj"})
        .Static("CancelSphereCollider", &U::CancelSphereCollider, {"obj"})
        .Static("CancelMeshCollider", &U::CancelMeshCollider, {"obj"})
        .Static("CancelCapsuleCollider", &U::CancelCapsuleCollider, {"obj"})
        .Static("CancelBoxColliders", &U::CancelBoxColliders, {"obj"})
        .Static("ResetWheelCollider", &U::ResetWheelCollider, {"obj"})
        .Static("ResetTerrainCollider", &U::ResetTerrainCollider, {"obj"})
        .Static("ResetSphereCollider", &U::ResetSphereCollider, {"obj"})
        .Static("ResetMeshCollider", &U::ResetMeshCollider, {"obj"})
        .Static("ResetCapsuleCollider", &U::ResetCapsuleCollider, {"obj"})
        .Static("ResetBoxColliders", &U::ResetBoxColliders, {"obj"})
        .Static("CancelCollider", &U::CancelCollider, {"obj"})
        .Static("ResetCollider", &U::ResetCollider, {"obj"})
        .Static("SetBoxCollidersTrigger", &U::SetBoxCollidersTrigger, {"obj", "isTrigger"})
        .Static("SetConstraints", &U::SetConstraints,
                {"obj", "freezePositionX", "freezePositionY", "freezePositionZ", "freezeRotationX", "freezeRotationY",
                 "freezeRotationZ"})
        .Static("WorldToScreenPoint", &U::WorldToScreenPoint, {"obj"})
        .Static("SetOutlineColor", [](velde::ui::Outline* target, ScriptColor c) { U::SetOutlineColor(target, c); },
                {"target", "value"})
        .Static("SetTextOutlineColor",
                [](velde::ui::Text* target, ScriptColor c) { U::SetTextOutlineColor(target, c); },
                {"target", "value"});

    // RandomMatrix and MatrixAlgorithm share their first three parameters, row, col and count, in
    // that order; MatrixAlgorithm adds directionCount at the end.
    Class<MathUtil>(state, "MathUtil")
        .Static("DotToAngle", &MathUtil::DotToAngle, {"from", "to"})
        .Static("RandomMatrix", &MathUtil::RandomMatrix, {"row", "col", "count"})
        .Static("MatrixAlgorithm", &MathUtil::MatrixAlgorithm, {"row", "col", "count", "directionCount"});
}

}  // namespace Framework
