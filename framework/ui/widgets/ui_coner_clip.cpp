/*
 * Takes the image's material on waking, then compares both values each frame with those last sent,
 * so an unchanged value costs no material write.
 */
#include "framework/ui/widgets/ui_coner_clip.h"

#include "engine/core/scene_object.h"
#include "engine/ui/image.h"

namespace GameProject {

void UIConerClip::Awake() {
    auto* image = GetComponent<velde::ui::Image>();
    if (image && image->material) imageMat = image->material;
}

void UIConerClip::Update() {
    if (!imageMat) return;
    if (clipRange != _lastClipRange) {
        imageMat->SetFloat(_clipRangeStr, clipRange);
        _lastClipRange = clipRange;
    }
    if (kSlope != _lastKSlope) {
        imageMat->SetFloat(_kSlopeStr, kSlope);
        _lastKSlope = kSlope;
    }
}

}  // namespace GameProject
