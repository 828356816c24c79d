#pragma once
// A content project packed by the real content tool into the packaged tree, with object
// templates and scenes, and the App booted over it.

#include "tests/framework/resource/resource_fixture.h"

#include "framework/app/lua_agent.h"
#include "framework/resource/asset_wrap.h"
#include "framework/resource/object_manager.h"
#include "framework/resource/scene_load_manager.h"
#include "framework/resource/template_pool_manager.h"

#include "engine/content/serialized_template.h"
#include "engine/core/scene.h"
#include "lua/state.h"
#include "tools/pack/packer.h"

#include <string>
#include <vector>

namespace velde::test {

// A coin at (1, 2, 3) scaled by 2 with a shine child, and variables for its collector.
inline constexpr const char* kCoinTemplate = R"({
  "position": [1, 2, 3], "scale": [2, 2, 2],
  "components": [{"type": "ReferenceCollector", "fields": {"Variables": [
    {"name": "count", "type": "Integer", "data": "AQAAAA=="},
    {"name": "tint", "type": "Color", "data": ""},
    {"name": "count", "type": "Integer", "value": 9},
    {"name": "shine", "type": "SceneObject", "object": {"$ref": "Shine"}},
    {"name": "gem", "type": "SceneObject", "object": {"$asset": "Assets/GameResources/Prefabs/Gem.prefab"}}
  ]}}],
  "children": [{"name": "Shine"}]
})";

inline constexpr const char* kCoinPath = "Assets/GameResources/Prefabs/Coin.prefab";
inline constexpr const char* kGemPath = "Assets/GameResources/Prefabs/Gem.prefab";
inline constexpr const char* kLevel1Path = "Assets/GameResources/Scenes/Level1/Level1.velde";
inline constexpr const char* kLevel2Path = "Assets/GameResources/Scenes/Level2/Level2.velde";

class TemplateTest : public ResourceTest {
protected:
    TemplateTest() {
        Add("app_info.json", R"({"app_version": "1.0.0"})");
        Add(kCoinPath, kCoinTemplate);
        Add(kGemPath, R"({"children": [{"name": "Facet"}]})");
        Add(kLevel1Path, R"({"objects": [{"name": "Gate"}]})");
        Add(kLevel2Path, R"({"objects": [{"name": "Tower"}]})");
        Add("Assets/GameResources/Scenes/Empty/Scene/Empty.velde", "{}");
    }

    void Add(const std::string& projectPath, const std::string& text) { project_.Write(projectPath, text); }

    // Packs the project into the packaged tree and builds the App over it (kept across scene
    // loads, as the boot step keeps it).
    Framework::App* PackAndBoot() {
        pack::PackOptions options;
        options.project = project_.path();
        options.out = packaged_.path();
        EXPECT_TRUE(pack::PackProject(options));
        SceneObject* go = SceneObject::Create("App");
        DontDestroyOnLoad(go);
        app_ = go->AddComponent<Framework::App>();
        return app_;
    }

    std::shared_ptr<Framework::Resource::AssetWrap> LoadTemplate(const std::string& path) {
        return app_->resourceManager()->LoadAssetByPath(path, AssetTypeOf<SceneObject>::value);
    }

    Framework::TemplatePoolManager* pool() { return app_->templatePoolManager(); }

    // Runs frames until the next end of frame has passed (deferred destruction done).
    void Frame() { engine_.RunFrame(); }

    TempDir project_;
};

}  // namespace velde::test
