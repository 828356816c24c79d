/*
 * Steps an image through sprites on a timer kept in playTimeStamp, the game time that must be
 * passed before the next step.
 */
#include "framework/ui/widgets/image_sequence.h"

#include "engine/core/scene_object.h"
#include "engine/core/time.h"

void ImageSequence::Awake() {
    if (!player) {
        player = sceneObject()->GetComponent<velde::ui::Image>();
        if (!player) player = sceneObject()->AddComponent<velde::ui::Image>();
    }
}

void ImageSequence::Update() {
    if (isStop || spriteList.empty()) return;
    const float now = float(velde::Time::time());
    if (now <= playTimeStamp) return;
    // Counted from now, so a long frame delays the sequence and skips no sprites.
    playTimeStamp = now + playSpeed;
    const int count = int(spriteList.size());
    if (playIndex >= 0 && playIndex < count && player) player->SetSprite(spriteList[size_t(playIndex)].get());
    if (isLoop) {
        playIndex = (playIndex + 1) % count;
        return;
    }
    ++playIndex;
    // With stopCount 2 from index 0, sprites 0 and 1 are shown and the handler runs in the same
    // update that sets sprite 1.
    if (playIndex == (stopCount <= 0 ? count : stopCount)) {
        isStop = true;
        // Copied first: the handler may dispose of this sequence.
        if (auto handler = completeHandler) handler();
    }
}

void ImageSequence::Dispose() {
    spriteList.clear();
    spriteList.shrink_to_fit();
    player = nullptr;
    completeHandler = nullptr;
    isStop = true;
}
