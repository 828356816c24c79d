/*
 * Turns physics callbacks into script events: the handlers raise the event named in a string
 * member and pass the other scene object along. ColliderController and Collider2DController
 * forward contacts of any layer. The 3D collisions of ItemCollisionController and the triggers of
 * Portal are filtered by a layer index looked up in Start, so Start has to run before the filter
 * means anything; until then the index is 0.
 */
#include "framework/scene/collider_controllers.h"

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "framework/base/script_events.h"
#include "framework/scene/scene_input.h"

using Framework::RaiseScriptEvent;

void ColliderController::OnCollisionEnter(const velde::Collision& c) { RaiseScriptEvent(this, _onCollisionEnter, c.sceneObject()); }
void ColliderController::OnCollisionExit(const velde::Collision& c) { RaiseScriptEvent(this, _onCollisionExit, c.sceneObject()); }
void ColliderController::OnTriggerEnter(velde::Collider& other) { RaiseScriptEvent(this, _onTriggerEnter, other.sceneObject()); }
void ColliderController::OnTriggerExit(velde::Collider& other) { RaiseScriptEvent(this, _onTriggerExit, other.sceneObject()); }

void Collider2DController::OnCollisionEnter2D(const velde::Collision2D& c) {
    RaiseScriptEvent(this, _onCollisionEnter2D, c.sceneObject());
}
void Collider2DController::OnCollisionExit2D(const velde::Collision2D& c) {
    RaiseScriptEvent(this, _onCollisionExit2D, c.sceneObject());
}
void Collider2DController::OnTriggerEnter2D(velde::Collider2D& other) {
    RaiseScriptEvent(this, _onTriggerEnter2D, other.sceneObject());
}
void Collider2DController::OnTriggerExit2D(velde::Collider2D& other) {
    RaiseScriptEvent(this, _onTriggerExit2D, other.sceneObject());
}

void ItemCollisionController::Start() { sceneObjectLayer = Framework::SceneInput::Layer("SceneObject"); }

void ItemCollisionController::OnCollisionEnter(const velde::Collision& c) {
    // The null test comes first because the layer is read through the same pointer; a collision
    // without a scene object raises nothing.
    if (c.sceneObject() && c.sceneObject()->layer() == sceneObjectLayer) RaiseScriptEvent(this, _onCollision3D, c.sceneObject());
}
void ItemCollisionController::OnCollisionExit(const velde::Collision& c) {
    if (c.sceneObject() && c.sceneObject()->layer() == sceneObjectLayer)
        RaiseScriptEvent(this, _onCollisionExit3D, c.sceneObject());
}
// 2D overlaps use the plain event names and 3D collisions the ones ending in 3D, so one script can
// tell the two apart.
void ItemCollisionController::OnTriggerEnter2D(velde::Collider2D& other) {
    RaiseScriptEvent(this, _onCollision, other.sceneObject());
}
void ItemCollisionController::OnTriggerExit2D(velde::Collider2D& other) {
    RaiseScriptEvent(this, _onCollisionExit, other.sceneObject());
}

void Portal::Start() { portalLayer = Framework::SceneInput::Layer("Portal"); }

void Portal::OnTriggerEnter(velde::Collider& other) {
    // The event name is a static member, so changing it renames the event for every Portal at
    // once.
    if (other.sceneObject()->layer() == portalLayer) RaiseScriptEvent(this, _onPlayerPortal, other.sceneObject());
}
