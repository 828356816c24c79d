#pragma once
// ImageLine: an element stretched from one transform to another. It stands at fromTarget's
// local position, is as tall as the distance to toTarget's local position, and is turned so
// that its height runs towards toTarget (the element's up is rotated onto the direction).

#include "engine/core/behaviour.h"
#include "engine/core/transform.h"

class ImageLine : public velde::Behaviour {
public:
    velde::Ref<velde::Transform> fromTarget;
    velde::Ref<velde::Transform> toTarget;

    void OnEnable() override { RefreshLine(); }
    // Nothing unless both targets are set.
    void RefreshLine();
    void Dispose();
};
