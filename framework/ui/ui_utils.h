#pragma once
// Utils: small UI operations for the scripts.

#include <string>

namespace velde {
class SceneObject;
}

namespace Framework::UI {

class Utils {
public:
    // Loads the sprite at assetPath now, binds it to obj (it is released with obj) and shows it
    // on obj's image. Without the resource manager, an image, or the sprite: a warning, and the
    // image keeps what it shows.
    static void SetUITexture(velde::SceneObject* obj, const std::string& assetPath);
};

}  // namespace Framework::UI
