#pragma once
// Process-wide settings of the framework; every field may be changed before use.

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

namespace Framework {

struct FrameworkConfig {
    // Scene changes pass through the empty scene first.
    inline static bool EmptySceneOpen = false;
    inline static std::string EmptyScenePath = "Assets/GameResources/Scenes/Empty/Scene/Empty.velde";
    // Reference resolution of the landscape UI.
    inline static glm::vec2 LandScapeResolution{1280.0f, 720.0f};
    // Seconds before a resumable download gives up; 0 means no time-out.
    inline static int32_t TimeOutDownloadTask = 0;
    // Attempts per file of a resumable download.
    inline static int32_t TryErrorDownloadTask = 5;
};

}  // namespace Framework
