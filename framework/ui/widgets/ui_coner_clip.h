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
    // The clipping material of the image. Graphics carry no material of their own here, so
    // the layout names it.
    velde::Ref<velde::Material> imageMat;
    std::string _clipRangeStr = "_ClipRange";
    std::string _kSlopeStr = "_KSlope";

    void Update() override;
};

}  // namespace GameProject
