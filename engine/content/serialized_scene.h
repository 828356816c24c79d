#pragma once
// Scenes as bundle content (".velde" entries, type "Velde.Scene").
//
// A scene becomes loadable with the engine's SceneManager once its bundle is registered
// here; its name is the file name without extension ("Assets/.../Battle.velde" -> "Battle"),
// and its objects are read from the bundle each time the scene is built.

#include <string>
#include <string_view>

namespace velde {

class Bundle;

std::string SceneNameFromPath(std::string_view sceneAssetPath);

// Registers every scene of the bundle (a scene of the same name registered before is
// replaced). Returns how many scenes the bundle has.
int RegisterBundleScenes(Bundle& bundle);

}  // namespace velde
