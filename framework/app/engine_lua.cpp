// Engine types the scripts use: objects, scene objects, components, behaviours,
// transforms, time, and the application's facts.
#include "framework/app/bindings.h"
#include "framework/app/component_lookup_lua.h"

#include "engine/content/asset.h"
#include "engine/content/asset_types.h"
#include "engine/core/application.h"
#include "engine/core/behaviour.h"
#include "engine/core/destroy.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "lua/binding.h"

namespace Framework {

namespace {

using velde::lua::Class;

// Raw Lua function behind Object.IsValid. It answers false in two cases, when argument 1 gives no
// proxy and when the proxy's native object is gone, so a script can pass nil without checking
// first.
int IsValid(lua_State* L) {
    velde::lua::Proxy* proxy = velde::lua::ToProxy(L, 1);
    // The null test must come first: alive() is a member call, and ToProxy gives null for a value
    // it finds no proxy in.
    lua_pushboolean(L, proxy && proxy->alive());
    // Tells Lua how many values the function left on the stack as results: the one boolean.
    return 1;
}

// Binds the object hierarchy from the root down: Object, then SceneObject and Component, then
// Behaviour. Each Base names a class that is already bound by then; keep that order when adding a
// type.
void BindObjects(velde::lua::State& state) {
    // Destroy, DestroyImmediate and DontDestroyOnLoad go through lambdas that fix the script
    // signature at one argument and hand the pointer on without testing it, so a null is left to
    // the engine to deal with. DontDestroyOnLoad takes a SceneObject, narrower than the Object its
    // two neighbours accept.
    Class<velde::Object>(state, "Object")
        .Property("name", &velde::Object::name, &velde::Object::set_name)
        .Method("GetInstanceID", &velde::Object::GetInstanceID)
        .Static("Destroy", [](velde::Object* object) { velde::Destroy(object); }, {"obj"})
        .Static("DestroyImmediate", [](velde::Object* object) { velde::DestroyImmediate(object); }, {"obj"})
        .Static("DontDestroyOnLoad", [](velde::SceneObject* object) { velde::DontDestroyOnLoad(object); }, {"obj"})
        // A destroyed object's proxy is not nil, so scripts ask this instead.
        .Raw("IsValid", IsValid, false, {{"obj", "Object|nil"}}, "boolean");

    // A property given a single accessor has no setter. That is why activeSelf is only read here
    // and changed through SetActive, while layer and tag name a setter as well and can be assigned
    // directly. The lambdas around tag and CompareTag spell out the std::string argument the
    // script value is converted to.
    Class<velde::SceneObject>(state, "SceneObject")
        .Base<velde::Object>()
        .Static("Create", [](const std::string& name, velde::Transform* parent) {
            // The engine can also be called with the name alone, as the boot scene does. The
            // binding settles on the two-parameter form, where a null parent means none was given.
            return velde::SceneObject::Create(name, parent);
        }, {"name", "parent"})
        .Static("Find", [](const std::string& name) { return velde::SceneObject::Find(name); }, {"name"})
        .Static("FindWithTag", [](const std::string& tag) { return velde::SceneObject::FindWithTag(tag); }, {"tag"})
        .Static("Instantiate", [](velde::SceneObject& original, velde::Transform* parent, bool worldSpace) {
            // original is a reference and parent a pointer, so only parent has a null form.
            // worldSpace is a plain bool, not an optional as in Transform.SetParent, so no default
            // is chosen for it here.
            return velde::Instantiate(original, parent, worldSpace);
        }, {"original", "parent", "instantiateInWorldSpace"})
        .Property("activeSelf", &velde::SceneObject::activeSelf)
        .Property("activeInHierarchy", &velde::SceneObject::activeInHierarchy)
        .Method("SetActive", &velde::SceneObject::SetActive, {"value"})
        .Property("layer", &velde::SceneObject::layer, &velde::SceneObject::SetLayer)
        .Property("tag", &velde::SceneObject::tag, [](velde::SceneObject& o, const std::string& tag) { o.SetTag(tag); })
        .Method("CompareTag", [](const velde::SceneObject& o, const std::string& tag) { return o.CompareTag(tag); },
                {"tag"})
        .Property("transform", &velde::SceneObject::transform)
        .Property("componentCount", &velde::SceneObject::componentCount)
        .Method("GetComponentAt", &velde::SceneObject::GetComponentAt, {"index"});

    // tag has no setter on this class. A script that wants to change it goes through the owner, as
    // in component.sceneObject.tag = "x", which reaches SetTag.
    Class<velde::Component>(state, "Component")
        .Base<velde::Object>()
        .Property("sceneObject", &velde::Component::sceneObject)
        .Property("transform", &velde::Component::transform)
        .Property("tag", &velde::Component::tag)
        .Method("CompareTag", [](const velde::Component& c, const std::string& tag) { return c.CompareTag(tag); },
                {"tag"});

    // Scripts switch a behaviour through enabled; isActiveAndEnabled has a getter only and cannot
    // be assigned.
    Class<velde::Behaviour>(state, "Behaviour")
        .Base<velde::Component>()
        .Property("enabled", &velde::Behaviour::enabled, &velde::Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &velde::Behaviour::isActiveAndEnabled);
}

// Needs BindObjects to have run, since Transform names Component as its base.
void BindTransform(velde::lua::State& state) {
    using velde::Transform;
    // C++ default arguments do not travel with a member pointer, so a method bound that way is
    // seen with its full parameter list. SetParent and LookAt therefore take std::optional in a
    // lambda and supply the missing value themselves. Assigning the parent property calls
    // SetParent with one argument and so uses the engine's own default for the second, not the one
    // written in the SetParent binding.
    Class<Transform>(state, "Transform")
        .Base<velde::Component>()
        .Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("localRotation", &Transform::localRotation, &Transform::SetLocalRotation)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("rotation", &Transform::rotation, &Transform::SetRotation)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles)
        .Property("lossyScale", &Transform::lossyScale)
        .Property("forward", &Transform::forward)
        .Property("right", &Transform::right)
        .Property("up", &Transform::up)
        .Property("parent", &Transform::parent, [](Transform& t, Transform* parent) { t.SetParent(parent); })
        .Property("childCount", &Transform::childCount)
        .Property("root", &Transform::root)
        .Method("SetParent", [](Transform& t, Transform* parent, std::optional<bool> worldPositionStays) {
            // An omitted flag differs from false: SetParent(p) passes true, SetParent(p, false)
            // passes false. Changing the parameter to a plain bool would lose that difference.
            t.SetParent(parent, worldPositionStays.value_or(true));
        }, {"parent", "worldPositionStays"})
        .Method("GetChild", &Transform::GetChild, {"index"})
        .Method("Find", [](const Transform& t, const std::string& path) { return t.Find(path); }, {"path"})
        .Method("IsChildOf", &Transform::IsChildOf, {"ancestor"})
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex, {"index"})
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation, {"position", "rotation"})
        .Method("TransformPoint", &Transform::TransformPoint, {"point"})
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint, {"point"})
        .Method("TransformDirection", &Transform::TransformDirection, {"direction"})
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection, {"direction"})
        .Method("Translate", &Transform::Translate, {"translation", "worldSpace"})
        .Method("Rotate", &Transform::Rotate, {"eulers", "worldSpace"})
        .Method("LookAt", [](Transform& t, const glm::vec3& target, std::optional<glm::vec3> worldUp) {
            // Without worldUp the up vector is (0, 1, 0), the positive y axis; a vector given by
            // the script is passed on unchanged.
            t.LookAt(target, worldUp.value_or(glm::vec3(0, 1, 0)));
        }, {"target", "worldUp"});
}

// Static facts as class-table properties (Time.deltaTime).
struct TimeFacts {};
// This and the two structs after it are empty tags. Class is a template over a C++ type, and these
// tables hold only static functions, properties or constants, so each needs a distinct type but no
// instance.
struct LogLines {};
struct ApplicationFacts {};
struct AssetTypeNames {};

// Binds tables that have no Base and no instances, so unlike the object types they do not depend
// on what was bound before them.
void BindTimeAndApplication(velde::lua::State& state) {
    using velde::Time;
    // Each getter is a lambda run when the script reads the property, so the value is current at
    // that moment; a script that stores Time.deltaTime in a local keeps the old frame's number.
    // Only fixedDeltaTime and timeScale have setters, and both hand the number to the engine
    // without a range check here.
    Class<TimeFacts>(state, "Time")
        .StaticProperty("time", [] { return Time::time(); })
        .StaticProperty("deltaTime", [] { return Time::deltaTime(); })
        .StaticProperty("unscaledTime", [] { return Time::unscaledTime(); })
        .StaticProperty("unscaledDeltaTime", [] { return Time::unscaledDeltaTime(); })
        .StaticProperty("realtimeSinceStartup", [] { return Time::realtimeSinceStartup(); })
        .StaticProperty("frameCount", [] { return Time::frameCount(); })
        .StaticProperty("fixedDeltaTime", [] { return Time::fixedDeltaTime(); },
                        [](double seconds) { Time::SetFixedDeltaTime(seconds); })
        .StaticProperty("fixedTime", [] { return Time::fixedTime(); })
        .StaticProperty("timeScale", [] { return Time::timeScale(); }, [](double scale) { Time::SetTimeScale(scale); });

    // print() logs at information level; these pick the level.
    Class<LogLines>(state, "Log")
        .Static("Info", [](std::string_view message) { velde::Log::Info(message); }, {"message"})
        .Static("Warning", [](std::string_view message) { velde::Log::Warning(message); }, {"message"})
        .Static("Error", [](std::string_view message) { velde::Log::Error(message); }, {"message"});

    using velde::Application;
    // targetFrameRate is the one writable entry, taking a whole number. The others are read-only,
    // and Quit is a function that must be called.
    Class<ApplicationFacts>(state, "Application")
        .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath(); })
        .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
        .StaticProperty("dataPath", [] { return Application::dataPath(); })
        .StaticProperty("temporaryCachePath", [] { return Application::temporaryCachePath(); })
        .StaticProperty("version", [] { return Application::version(); })
        .StaticProperty("isMobilePlatform", [] { return Application::isMobilePlatform(); })
        .StaticProperty("isFocused", [] { return Application::isFocused(); })
        .StaticProperty("targetFrameRate", [] { return Application::targetFrameRate(); },
                        [](int fps) { Application::SetTargetFrameRate(fps); })
        .Static("Quit", [] { Application::Quit(); });
}

// Asset derives from Object and TextAsset from Asset, so this runs after BindObjects and binds the
// two in that order.
void BindAssets(velde::lua::State& state) {
    // kTypeName is a constant of the class, fixed at binding, while typeName is asked of the
    // instance. Asset.kTypeName and AssetType.Asset come from different engine constants; do not
    // swap one for the other.
    Class<velde::Asset>(state, "Asset")
        .Base<velde::Object>()
        .Constant("kTypeName", velde::Asset::kTypeName)
        .Property("typeName", &velde::Asset::typeName)
        .Property("assetPath", &velde::Asset::assetPath);
    // kTypeName is bound again so that this class table carries its own value, not the one of
    // Asset. bytes is handed over as a string_view, which carries its length, so a zero byte
    // inside the data does not mark its end.
    Class<velde::TextAsset>(state, "TextAsset")
        .Base<velde::Asset>()
        .Constant("kTypeName", velde::TextAsset::kTypeName)
        .Property("text", [](const velde::TextAsset& a) { return a.text(); })
        .Property("bytes", [](const velde::TextAsset& a) { return std::string_view(a.bytes()); });
    // The type names scripts pass to the asset loaders (LoadAssetByPath(path, AssetType.SceneObject)).
    // Asset asks for any asset: every asset type derives from the engine's object type.
    Class<AssetTypeNames>(state, "AssetType")
        .Constant("Asset", velde::kAnyAssetType)
        .Constant("TextAsset", velde::TextAsset::kTypeName)
        .Constant("RawAsset", velde::RawAsset::kTypeName)
        .Constant("SceneObject", velde::ObjectTemplateAsset::kTypeName)
        .Constant("Scene", velde::SceneAsset::kTypeName)
        .Constant("AudioClip", velde::AudioClipAsset::kTypeName)
        .Constant("Texture", velde::TextureAsset::kTypeName)
        .Constant("Sprite", velde::SpriteAsset::kTypeName)
        .Constant("Material", velde::MaterialAsset::kTypeName)
        .Constant("DataAsset", velde::DataAsset::kTypeName);
}

}  // namespace

// Adds the engine's types to one Lua state; a new state needs the call again.
void RegisterEngineBindings(velde::lua::State& state) {
    // Must stay first: Object is the base of Asset, and Component the base of Transform.
    BindObjects(state);
    BindComponentLookups(state);
    BindTransform(state);
    BindTimeAndApplication(state);
    BindAssets(state);
}

}  // namespace Framework
