#pragma once
// Serialized object trees: how object templates and scenes are stored (JSON).
//
// One object:
//   {
//     "name": "Coin", "active": true, "layer": "Default" (or 0), "tag": "Untagged",
//     "position": [0, 0, 0], "rotation": [0, 90, 0] (Euler degrees, or [x, y, z, w]),
//     "scale": [1, 1, 1],
//     "components": [{"type": "Spinner", "enabled": true, "fields": {"speed": 90}}],
//     "children": [ ...objects... ]
//   }
// Every key is optional. A scene is {"objects": [ ...root objects... ]}. A module may add keys
// of its own beside the placement (RegisterObjectEntry: the UI's "rect").
//
// A tree that is not of this shape is refused as a whole (an error line, nothing built).
// Inside a good tree, a component type or field nobody registered, or a field value of
// the wrong kind, is reported as a warning and skipped, so content made for a newer client
// still loads.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velde {

class SceneObject;
class FieldContext;

// Reads an extra key of a stored object (after its placement, before its components are added);
// problems are warnings through the context. Registering a key again replaces the reader.
using ObjectEntryReader = std::function<void(SceneObject&, const nlohmann::json&, FieldContext&)>;
void RegisterObjectEntry(std::string key, ObjectEntryReader reader);

// Builds an object template: a detached tree, outside every scene, whose behaviours never
// wake (Instantiate makes live copies). The root is named defaultName unless the data names
// it. Null after an error line naming source.
SceneObject* ReadObjectTemplate(const nlohmann::json& data, std::string_view source, std::string defaultName);
SceneObject* ReadObjectTemplate(std::string_view text, std::string_view source, std::string defaultName);

// Builds the root objects of a scene into the active scene. Behaviours wake only once the
// whole scene is built and every field is set. False after an error line (nothing built).
bool ReadSceneObjects(const nlohmann::json& data, std::string_view source);
bool ReadSceneObjects(std::string_view text, std::string_view source);

// The asset paths a stored template or scene refers to ({"$asset": path} wherever it
// stands: component fields, variables, arrays), each once. This is what
// the content build turns into bundle dependencies. Nullopt with error set when the text is
// not JSON or a reference is not a non-empty string.
std::optional<std::vector<std::string>> ListSerializedAssetReferences(std::string_view text, std::string* error);
std::optional<std::vector<std::string>> ListSerializedAssetReferences(const nlohmann::json& data, std::string* error);

}  // namespace velde
