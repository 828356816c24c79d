#include "framework/ui/widgets/ui_coner_clip.h"

namespace GameProject {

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
