// Objects that face the camera, scrolling lines and script-moved objects:
//
//   local player = line:GetComponent(LineRendererPlayer); player.isPlaying = false
//   obj:SetSorting(5); obj:SetLayer("UI", true)
#include "framework/scene/scene_render_lua.h"

#include "framework/scene/camera_facing.h"
#include "framework/scene/line_renderer_player.h"
#include "lua/binding.h"

namespace Framework {

// Component registration runs first, so one call sets up both the components and their script
// classes. Each class is bound on top of velde::Behaviour. The property setters write the C++
// fields directly, without checks or notification, so a script can store any value of the right
// type.
void RegisterSceneRenderBindings(velde::lua::State& state) {
    using velde::lua::Class;
    RegisterSceneRenderComponents();
    Class<Billboard>(state, "Billboard")
        .Base<velde::Behaviour>()
        .Property("followScale", [](const Billboard& b) { return b.followScale; }, [](Billboard& b, bool v) { b.followScale = v; });
    // Adds no members of its own, so scripts get just what the Behaviour base offers.
    Class<FaceCamera>(state, "FaceCamera").Base<velde::Behaviour>();
    using L = LineRendererPlayer;
    // The getters return copies. A script that changes one component of a vec4 it has read must
    // assign the whole vector back before the field changes.
    Class<L>(state, "LineRendererPlayer")
        .Base<velde::Behaviour>()
        .Property("propertyName", [](const L& l) { return l.propertyName; }, [](L& l, const std::string& v) { l.propertyName = v; })
        .Property("tilingAndOffset", [](const L& l) { return l.tilingAndOffset; }, [](L& l, glm::vec4 v) { l.tilingAndOffset = v; })
        .Property("moveSpeed", [](const L& l) { return l.moveSpeed; }, [](L& l, glm::vec4 v) { l.moveSpeed = v; })
        .Property("isPlaying", [](const L& l) { return l.isPlaying; }, [](L& l, bool v) { l.isPlaying = v; });
    using O = Objects::ObjectBehaviour;
    // The quoted names follow the order of the C++ parameters and must be kept in step with them.
    Class<O>(state, "ObjectBehaviour")
        .Base<velde::Behaviour>()
        .Method("SetPosition", &O::SetPosition, {"x", "y", "z"})
        .Method("SetRotation", &O::SetRotation, {"xAngle", "yAngle", "zAngle"})
        .Method("SetScale", &O::SetScale, {"x", "y", "z"})
        .Method("SetSorting", &O::SetSorting, {"order"})
        .Method("GetSorting", &O::GetSorting)
        .Method("SetLayer", &O::SetLayer, {"layerName", "recursively"});
}

}  // namespace Framework
