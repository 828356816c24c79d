/*
 * Turns JSON into object trees, and lists the asset paths such JSON refers to. The readers share
 * one path: parse if given text, Build each root recursively, run ApplyFields over the components
 * Build queued, and for a scene switch the roots to their stored active state last. A malformed
 * tree stops Build with error set, and the caller then destroys the roots made so far. Milder
 * problems go to Warn, with objectPath and field set beforehand to mark the place. The JSON must
 * stay alive until ApplyFields is done, since queued components point into it.
 */
#include "engine/content/serialized_object.h"

#include "engine/content/component_registry.h"
#include "engine/core/behaviour.h"
#include "engine/core/destroy.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace velde {
namespace {

using nlohmann::json;

// Kept in registration order, which is the order the extra readers run in.
std::vector<std::pair<std::string, ObjectEntryReader>>& ObjectEntries() {
    static std::vector<std::pair<std::string, ObjectEntryReader>> entries;
    return entries;
}

// Deeper trees than this are refused rather than read with unbounded recursion.
constexpr int kMaxDepth = 100;

// A component waiting for its fields. type points into the registry and data into the caller's
// JSON; neither is owned.
struct PendingComponent {
    Component* component;
    const ComponentTypeInfo* type;
    const json* data;
    std::string objectPath;
};

// Reads one tree (a template) or one forest (a scene's roots) in two passes: first every
// object and component is created, then stored fields are applied, so references between
// objects of the tree resolve whatever their order.
class TreeReader final : public FieldContext {
public:
    TreeReader(std::string_view src, bool isTemplate) : template_(isTemplate) { source = std::string(src); }

    // Creates obj's described state and its subtree; false with error set for a tree of the
    // wrong shape.
    SceneObject* Build(const json& j, Transform* parent, const std::string& path, int depth,
                       std::string defaultName);
    void ApplyFields();
    void DestroyAll();

    SceneObject* ResolveObject(std::string_view path) override;

    std::vector<SceneObject*> roots;
    // Parallel to roots: the stored active flag of the root at the same index.
    std::vector<bool> rootActive;
    std::string error;

private:
    void ReadPlacement(const json& j, SceneObject& obj);
    bool ReadComponents(const json& j, SceneObject& obj, const std::string& path);

    bool template_;
    std::vector<PendingComponent> pending_;
};

// Checks depth, kind and name before creating the object, then places it, adds its components and
// recurses into its children. On null, objects already created remain, reachable from roots, for
// the caller to remove with DestroyAll. The root has depth 0, so depth 100 is still read and 101
// is refused.
SceneObject* TreeReader::Build(const json& j, Transform* parent, const std::string& path, int depth,
                               std::string defaultName) {
    if (depth > kMaxDepth) {
        error = fmt::format("objects nested deeper than {0} levels", kMaxDepth);
        return nullptr;
    }
    if (!j.is_object()) {
        error = fmt::format("an object at '{0}' is not a JSON object", path);
        return nullptr;
    }
    std::string name = std::move(defaultName);
    if (auto it = j.find("name"); it != j.end()) {
        if (!it->is_string()) {
            error = fmt::format("the name of an object at '{0}' is not a text", path);
            return nullptr;
        }
        name = it->get<std::string>();
    }
    // A "Lid" below "Room/Box" gets "Room/Box/Lid".
    const std::string here = path.empty() ? name : path + "/" + name;

    SceneObject* obj = nullptr;
    bool active = true;
    if (auto it = j.find("active"); it != j.end()) {
        if (it->is_boolean()) {
            active = it->get<bool>();
        } else {
            // objectPath may still name the object read before, so it is set here ahead of the
            // warning.
            objectPath = here;
            field = "active";
            Warn("expected true or false");
        }
    }
    if (parent) {
        obj = SceneObject::Create(name, parent);
        obj->SetActive(active);
    } else if (template_) {
        obj = SceneObject::CreateDetached(name);
        obj->SetActive(active);
        roots.push_back(obj);
        rootActive.push_back(active);
    } else {
        // Scene roots stay inactive until everything is built, so nothing wakes early.
        obj = SceneObject::Create(name);
        obj->SetActive(false);
        roots.push_back(obj);
        // Kept for ReadSceneObjects, which applies it once the fields are set.
        rootActive.push_back(active);
    }

    // Must be set before the calls below, which may warn; the Build calls for the children
    // overwrite it.
    objectPath = here;
    ReadPlacement(j, *obj);
    if (!ReadComponents(j, *obj, here)) return nullptr;

    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) {
            error = fmt::format("the children of '{0}' are not an array", here);
            return nullptr;
        }
        for (const auto& child : *it) {
            if (!Build(child, obj->transform(), here, depth + 1, "New Object")) return nullptr;
        }
    }
    return obj;
}

// Each placement key stands alone: one that is absent or fails to read leaves that property as the
// object was created, and the rest still apply.
void TreeReader::ReadPlacement(const json& j, SceneObject& obj) {
    if (auto it = j.find("layer"); it != j.end()) {
        field = "layer";
        // -1 means no usable layer, and SetLayer is then skipped: a stored -5 warns and is turned
        // into -1 below.
        int32_t layer = -1;
        if (it->is_string()) {
            layer = LayerMask::NameToLayer(it->get<std::string>());
            if (layer < 0) Warn(fmt::format("unknown layer {0}", it->get<std::string>()));
        } else if (FieldCodec<int32_t>::Read(*it, *this, layer) && (layer < 0 || layer >= kLayerCount)) {
            Warn(fmt::format("layer {0} is out of the range 0..31", layer));
            layer = -1;
        }
        if (layer >= 0) obj.SetLayer(layer);
    }
    if (auto it = j.find("tag"); it != j.end()) {
        field = "tag";
        std::string tag;
        if (FieldCodec<std::string>::Read(*it, *this, tag)) obj.SetTag(std::move(tag));
    }
    Transform* t = obj.transform();
    if (auto it = j.find("position"); it != j.end()) {
        field = "position";
        // Left unset, as it is used only after a successful read.
        glm::vec3 p;
        if (FieldCodec<glm::vec3>::Read(*it, *this, p)) t->SetLocalPosition(p);
    }
    if (auto it = j.find("rotation"); it != j.end()) {
        field = "rotation";
        glm::quat r;
        if (FieldCodec<glm::quat>::Read(*it, *this, r)) t->SetLocalRotation(r);
    }
    if (auto it = j.find("scale"); it != j.end()) {
        field = "scale";
        glm::vec3 s;
        if (FieldCodec<glm::vec3>::Read(*it, *this, s)) t->SetLocalScale(s);
    }
    // These run after the transform is placed, so a reader already sees the stored position,
    // rotation and scale.
    for (const auto& [key, reader] : ObjectEntries()) {
        if (auto it = j.find(key); it != j.end()) {
            field = key;
            reader(obj, *it, *this);
        }
    }
    // Keeps the last key out of warnings about components.
    field.clear();
}

// An entry without a type name fails the tree, while an unregistered type is only skipped. Fields
// wait for ApplyFields, since a reference may name an object not built yet.
bool TreeReader::ReadComponents(const json& j, SceneObject& obj, const std::string& path) {
    auto it = j.find("components");
    if (it == j.end()) return true;
    if (!it->is_array()) {
        error = fmt::format("the components of '{0}' are not an array", path);
        return false;
    }
    for (const auto& c : *it) {
        auto type = c.is_object() ? c.find("type") : c.end();
        // The order of the tests matters: type is dereferenced only once it is known not to be the
        // end.
        if (!c.is_object() || type == c.end() || !type->is_string()) {
            error = fmt::format("a component of '{0}' has no type name", path);
            return false;
        }
        const std::string& typeName = type->get_ref<const std::string&>();
        const ComponentTypeInfo* info = ComponentRegistry::Find(typeName);
        if (!info) {
            Warn(fmt::format("unknown component type {0} is left out", typeName));
            continue;
        }
        if (Component* added = info->add(obj)) pending_.push_back({added, info, &c, path});
    }
    return true;
}

// Runs once the whole tree or forest exists. Components are handled in the order they were added,
// so a parent's come before its children's, and for each one "enabled" is applied ahead of its
// fields.
void TreeReader::ApplyFields() {
    for (const auto& p : pending_) {
        objectPath = p.objectPath;
        if (auto it = p.data->find("enabled"); it != p.data->end()) {
            field = "enabled";
            bool enabled = true;
            // Only a Behaviour can be switched off; another component gets a warning and still has
            // its fields applied.
            auto* behaviour = dynamic_cast<Behaviour*>(p.component);
            if (!behaviour) {
                Warn(fmt::format("{0} cannot be disabled", p.type->typeName));
            } else if (FieldCodec<bool>::Read(*it, *this, enabled)) {
                behaviour->SetEnabled(enabled);
            }
        }
        auto fields = p.data->find("fields");
        if (fields == p.data->end()) continue;
        if (!fields->is_object()) {
            // May still hold a key from above or from the previous component.
            field.clear();
            Warn(fmt::format("the fields of {0} are not a JSON object", p.type->typeName));
            continue;
        }
        // nlohmann::json keeps object keys sorted, so setters run in key order and not file order:
        // "label" before "speed".
        for (auto f = fields->begin(); f != fields->end(); ++f) {
            field = p.type->typeName + "." + f.key();
            const FieldInfo* info = p.type->FindField(f.key());
            if (!info) {
                Warn("no such field");
                continue;
            }
            // The result is not needed: a failed read has already warned, and the next field still
            // gets its turn.
            info->apply(*p.component, f.value(), *this);
        }
    }
    field.clear();
    objectPath.clear();
}

// Template paths start below the root, and an empty one means the root itself. Scene paths start
// with a root's name: "Room/Box/Lid" looks for "Box/Lid" under a root called "Room". Null comes
// with a warning.
SceneObject* TreeReader::ResolveObject(std::string_view path) {
    SceneObject* found = nullptr;
    if (template_) {
        if (!roots.empty()) {
            Transform* t = path.empty() ? roots[0]->transform() : roots[0]->transform()->Find(path);
            found = t ? t->sceneObject() : nullptr;
        }
    } else {
        const auto cut = path.find('/');
        // Without a slash cut is npos, and first is the whole path.
        std::string_view first = path.substr(0, cut);
        std::string_view rest = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        for (SceneObject* root : roots) {
            if (root->name() != first) continue;
            Transform* t = rest.empty() ? root->transform() : root->transform()->Find(rest);
            // Roots may share a name, so a failed search below one goes on to the next.
            if (t) {
                found = t->sceneObject();
                break;
            }
        }
    }
    if (!found) Warn(fmt::format("no object at '{0}'", path));
    return found;
}

// Names only the roots, as the children hang below them. pending_ still points at the destroyed
// components, so ApplyFields must not follow.
void TreeReader::DestroyAll() {
    for (SceneObject* root : roots) DestroyImmediate(root);
    roots.clear();
    rootActive.clear();
}

std::optional<json> Parse(std::string_view text, std::string_view source) {
    // The false turns exceptions off; bad text comes back as a discarded value.
    json data = json::parse(text, nullptr, false);
    if (data.is_discarded()) {
        Log::Error("Failed to read {0}: not valid JSON", source);
        return std::nullopt;
    }
    return data;
}

}  // namespace

void RegisterObjectEntry(std::string key, ObjectEntryReader reader) {
    auto& entries = ObjectEntries();
    // Replacing in place keeps the key's turn in the order.
    for (auto& e : entries) {
        if (e.first == key) {
            e.second = std::move(reader);
            return;
        }
    }
    entries.emplace_back(std::move(key), std::move(reader));
}

SceneObject* ReadObjectTemplate(const json& data, std::string_view source, std::string defaultName) {
    TreeReader reader(source, true);
    SceneObject* root = reader.Build(data, nullptr, "", 0, std::move(defaultName));
    // A partly built root may exist even though Build returned null, when a component or child
    // failed.
    if (!root) {
        reader.DestroyAll();
        Log::Error("Failed to read {0}: {1}", source, reader.error);
        return nullptr;
    }
    reader.ApplyFields();
    // The reader does not destroy its roots when it goes out of scope, so the tree survives it.
    return root;
}

SceneObject* ReadObjectTemplate(std::string_view text, std::string_view source, std::string defaultName) {
    // Kept in a local so that the pointers queued during reading stay valid for the whole call.
    auto data = Parse(text, source);
    return data ? ReadObjectTemplate(*data, source, std::move(defaultName)) : nullptr;
}

bool ReadSceneObjects(const json& data, std::string_view source) {
    TreeReader reader(source, false);
    if (!data.is_object()) {
        Log::Error("Failed to read {0}: a scene must be a JSON object", source);
        return false;
    }
    // A scene without this key is accepted and adds no objects.
    auto objects = data.find("objects");
    if (objects != data.end()) {
        if (!objects->is_array()) {
            Log::Error("Failed to read {0}: the scene's objects are not an array", source);
            return false;
        }
        for (const auto& j : *objects) {
            if (!reader.Build(j, nullptr, "", 0, "New Object")) {
                // One bad root takes down those built before it.
                reader.DestroyAll();
                Log::Error("Failed to read {0}: {1}", source, reader.error);
                return false;
            }
        }
    }
    reader.ApplyFields();
    // Roots are switched on in file order, after the last field of the last root has been handled.
    for (size_t i = 0; i < reader.roots.size(); ++i) {
        Ref<SceneObject> root(reader.roots[i]);
        // A behaviour woken by an earlier root may have destroyed this one.
        if (root) root->SetActive(reader.rootActive[i]);
    }
    return true;
}

bool ReadSceneObjects(std::string_view text, std::string_view source) {
    auto data = Parse(text, source);
    return data && ReadSceneObjects(*data, source);
}

// Walks depth first, objects by sorted key and arrays by index, and keeps the first sighting of
// each path. An object holding a reference is searched further as well, since its other values may
// hold more.
std::optional<std::vector<std::string>> ListSerializedAssetReferences(const json& data, std::string* error) {
    std::vector<std::string> refs;
    // An explicit stack: a deeply nested file must not exhaust the call stack.
    std::vector<const json*> stack{&data};
    while (!stack.empty()) {
        const json* j = stack.back();
        stack.pop_back();
        if (j->is_object()) {
            if (auto it = j->find(kAssetReferenceKey); it != j->end()) {
                // A single bad reference discards the paths found so far.
                if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
                    if (error) *error = fmt::format("an \"{0}\" reference must be a non-empty string", kAssetReferenceKey);
                    return std::nullopt;
                }
                const auto& path = it->get_ref<const std::string&>();
                if (std::find(refs.begin(), refs.end(), path) == refs.end()) refs.push_back(path);
            }
            std::vector<const json*> children;
            for (const auto& item : j->items()) children.push_back(&item.value());
            // Reversed, as the stack pops from its end: children a, b, c go in as c, b, a and a
            // comes out first.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        } else if (j->is_array()) {
            for (auto c = j->rbegin(); c != j->rend(); ++c) stack.push_back(&*c);
        }
    }
    return refs;
}

// error may be null in both overloads; the reason is then dropped.
std::optional<std::vector<std::string>> ListSerializedAssetReferences(std::string_view text, std::string* error) {
    json data = json::parse(text, nullptr, false);
    if (data.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    return ListSerializedAssetReferences(data, error);
}

}  // namespace velde
