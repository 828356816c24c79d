#pragma once
// ImageSequence: frame-by-frame animation of an image through a list of sprites, one sprite
// every playSpeed seconds of game time. Looping, it wraps around; otherwise it stops after
// stopCount sprites (the whole list when stopCount <= 0) and calls completeHandler once.

#include "engine/core/behaviour.h"
#include "engine/render/texture.h"
#include "engine/ui/image.h"

#include <functional>
#include <vector>

class ImageSequence : public velde::Behaviour {
public:
    std::vector<velde::Ref<velde::Sprite>> spriteList;
    velde::Ref<velde::ui::Image> player;  // attached when it wakes if there is none
    float playSpeed = 0.2f;               // seconds per sprite
    bool isLoop = true;
    bool isStop = false;
    int playIndex = 0;
    float playTimeStamp = 0;
    int stopCount = 0;
    std::function<void()> completeHandler;

    void Awake() override;
    void Update() override;
    // Empties and drops the list, drops the player and the handler, and stops.
    void Dispose();
};
