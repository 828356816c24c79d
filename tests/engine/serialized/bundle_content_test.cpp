/*
 * Packs small assets into in-memory bundles and checks what comes out: templates, the references
 * between them, asset listings and scenes. In the template tests the resolver leads back into the
 * same bundle, so loading one template can start loading another before the first is finished.
 * That resolver is global and captures the test's local bundle by reference, so it is cleared
 * before the bundle goes away. Templates and scenes are also followed past the end of their
 * bundle.
 */
#include "engine/content/bundle.h"
#include "engine/content/bundle_writer.h"
#include "engine/content/serialized_object.h"
#include "engine/content/serialized_scene.h"
#include "engine/content/serialized_template.h"
#include "engine/content/serialized_value.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "serialized_fixture.h"

#include <algorithm>

namespace velde::test {
namespace {

// Each entry is a path, a type name and the JSON text. A failed Add is recorded without stopping,
// since the fatal gtest assertions can't be used in a function that returns a value; callers check
// the bundle for null.
std::unique_ptr<Bundle> MakeBundle(std::initializer_list<std::tuple<std::string, std::string, std::string>> entries) {
    BundleWriter writer;
    for (const auto& [path, type, data] : entries) EXPECT_TRUE(writer.Add(path, type, data));
    return Bundle::LoadFromMemory(writer.Build(), "test.bundle");
}

TEST_F(SerializedTest, TemplateAssetIsItsRootAndGoesWithTheBundle) {
    auto bundle = MakeBundle({
        {"Assets/Prefabs/Coin.prefab", "Velde.SceneObject",
         R"({"components": [{"type": "Gadget", "fields": {"target": {"$asset": "Assets/Prefabs/Gem.prefab"}}}]})"},
        {"Assets/Prefabs/Gem.prefab", "Velde.SceneObject", R"({"children": [{"name": "Shine"}]})"},
        {"Assets/Prefabs/Loop.prefab", "Velde.SceneObject",
         R"({"components": [{"type": "Gadget", "fields": {"target": {"$asset": "Assets/Prefabs/Loop.prefab"}}}]})"},
    });
    ASSERT_NE(bundle, nullptr);
    // References between templates resolve from loaded bundles.
    SetSerializedAssetResolver([&](std::string_view path, std::string_view type) { return bundle->LoadAsset(path, type); });

    // The case differs from the stored path on purpose: lookup ignores it.
    auto* coin = bundle->LoadAsset<SceneObject>("assets/prefabs/COIN.prefab");
    ASSERT_NE(coin, nullptr);
    // The JSON gives no name, so the root takes the file name without its extension.
    EXPECT_EQ(coin->name(), "Coin");
    EXPECT_TRUE(coin->isDetached());
    EXPECT_EQ(bundle->LoadAsset<SceneObject>("Assets/Prefabs/Coin.prefab"), coin);  // loaded once
    auto* gem = bundle->LoadAsset<SceneObject>("Assets/Prefabs/Gem.prefab");
    // Gem was first read while Coin was being resolved. The direct load returns that same object,
    // so a reference and a load never end up with two copies.
    EXPECT_EQ(coin->GetComponent<Gadget>()->target, gem);
    // This has to come before the Loop load, which logs an error by design.
    for (auto& e : log_.entries()) ADD_FAILURE() << e.message;

    // A template that refers to itself is refused, not read without end.
    EXPECT_EQ(bundle->LoadAsset<SceneObject>("Assets/Prefabs/Loop.prefab"), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Failed to read Assets/Prefabs/Loop.prefab: the template refers to itself"));
    SetSerializedAssetResolver({});

    // Refs are taken while the objects live, since the raw pointers can't be used after the
    // unload. Shine is a child of Gem, so it shows that whole trees go and not just their roots.
    Ref<SceneObject> coinRef(coin), shine(gem->transform()->Find("Shine")->sceneObject());
    bundle->Unload(true);
    EXPECT_FALSE(coinRef);
    EXPECT_FALSE(shine);
}

TEST_F(SerializedTest, EveryTemplateOnAReferenceLoopIsRefused) {
    auto bundle = MakeBundle({
        {"Assets/Prefabs/A.prefab", "Velde.SceneObject",
         R"({"components": [{"type": "Gadget", "fields": {"target": {"$asset": "Assets/Prefabs/B.prefab"}}}]})"},
        {"Assets/Prefabs/B.prefab", "Velde.SceneObject",
         R"({"components": [{"type": "Gadget", "fields": {"target": {"$asset": "Assets/Prefabs/A.prefab"}}}]})"},
    });
    ASSERT_NE(bundle, nullptr);
    SetSerializedAssetResolver([&](std::string_view path, std::string_view type) { return bundle->LoadAsset(path, type); });
    // Reading A asks for B, which asks for A while A is still unfinished. The failure travels back
    // through B to A.
    EXPECT_EQ(bundle->LoadAsset<SceneObject>("Assets/Prefabs/A.prefab"), nullptr);
    // B was read only as part of the loop: it is not kept half-resolved either.
    EXPECT_EQ(bundle->LoadAsset<SceneObject>("Assets/Prefabs/B.prefab"), nullptr);
    SetSerializedAssetResolver({});
}

TEST_F(SerializedTest, ListsTheAssetReferencesOfStoredContent) {
    std::string error;
    // The walk must go into children and into the nested Variables list. a.png is used twice but
    // listed once, and the $ref is left out because it names an object, not an asset.
    auto refs = ListSerializedAssetReferences(std::string_view(R"({"objects": [
        {"components": [{"type": "Gadget", "fields": {"icon": {"$asset": "Assets/UI/a.png"}, "target": {"$ref": "X"}}}],
         "children": [{"components": [{"type": "ReferenceCollector", "fields": {"Variables": [
            {"name": "s", "type": "Sprite", "object": {"$asset": "Assets/UI/b.png"}},
            {"name": "t", "type": "Sprite", "object": {"$asset": "Assets/UI/a.png"}}]}}]}]}]})"),
                                                  &error);
    ASSERT_TRUE(refs) << error;
    // Sorted so that the test doesn't depend on the order in which references are found.
    std::sort(refs->begin(), refs->end());
    EXPECT_EQ(*refs, (std::vector<std::string>{"Assets/UI/a.png", "Assets/UI/b.png"}));
    EXPECT_FALSE(ListSerializedAssetReferences(std::string_view("{"), &error));
    EXPECT_EQ(error, "not valid JSON");
    // A bad reference is caught under a key that belongs to no object or component, so the walk
    // isn't limited to known fields.
    EXPECT_FALSE(ListSerializedAssetReferences(std::string_view(R"({"x": {"$asset": 3}})"), &error));
    EXPECT_EQ(error, "an \"$asset\" reference must be a non-empty string");
}

TEST_F(SerializedTest, BundleScenesBecomeLoadableByFileName) {
    auto bundle = MakeBundle({
        {"Assets/Scenes/Level1.velde", "Velde.Scene", R"({"objects": [{"name": "Gate"}]})"},
        {"Assets/Scenes/Empty/Scene/Empty.velde", "Velde.Scene", "{}"},
    });
    ASSERT_NE(bundle, nullptr);
    // Both entries count, including the one whose JSON holds no objects. Scene names come from the
    // file name alone: the folders above Empty.velde play no part.
    EXPECT_EQ(RegisterBundleScenes(*bundle), 2);
    EXPECT_TRUE(SceneManager::HasScene("Empty"));
    ASSERT_TRUE(SceneManager::LoadScene("Level1"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Level1");
    EXPECT_NE(SceneObject::Find("Gate"), nullptr);

    // Once the bundle is gone the scene still loads, empty, with an error line.
    bundle.reset();
    ASSERT_TRUE(SceneManager::LoadScene("Level1"));
    EXPECT_EQ(SceneObject::Find("Gate"), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Scene Assets/Scenes/Level1.velde cannot be built: its bundle is not loaded"));
}

}  // namespace
}  // namespace velde::test
