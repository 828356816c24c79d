#pragma once
// Operations the scripts call as methods of the engine objects they take first
// (transform:GetEulerY(), obj:SetLayerAndTag(...)). The ones on UI rectangles are in
// framework/ui/ui_helpers.h.

#include <string>

namespace velde {
class SceneObject;
class Transform;
}  // namespace velde

namespace Framework {

class EngineExtensions {
public:
    // The world rotation's Y Euler angle in degrees, in [0, 360); 0 for a null transform.
    static float GetEulerY(const velde::Transform* transform);
    // Applies a non-empty layer name of an existing layer and a non-empty tag where they differ
    // from the object's; with recursion the same for every descendant, depth first in child
    // order. Nothing for a null object.
    static void SetLayerAndTag(velde::SceneObject* obj, const std::string& layerName, const std::string& tagName,
                               bool recursion);
};

}  // namespace Framework
