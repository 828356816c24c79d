#pragma once
// UIConerClip: drives a corner-clipping shader on an image's material. Whenever clipRange or
// kSlope differs from the value last sent (0 at first), it is written to the material's
// "_ClipRange" or "_KSlope" property.

#include "engine/core/behaviour.h"
#include "engine/render/material.h"

#include <string>

namespace GameProject {

class UIConerClip : public velde::Behaviour {
public:
    float clipRange = 0;
    float kSlope = 0;
    float _lastClipRange = 0;
    float _lastKSlope = 0;
    // The clipping material: the material of the image on the object, taken when it wakes
    // (one the layout names is kept when the image has none).
    velde::Ref<velde::Material> imageMat;
    std::string _clipRangeStr = "_ClipRange";
    std::string _kSlopeStr = "_KSlope";

    void Awake() override;
    void Update() override;
};

}  // namespace GameProject
