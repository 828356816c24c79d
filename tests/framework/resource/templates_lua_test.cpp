#include "tests/framework/resource/template_fixture.h"

#include "lua/error.h"

namespace velde::test {
namespace {

// The scripts' side of templates, pools and variables, through the real bindings.
class TemplatesLuaTest : public TemplateTest {
protected:
    void SetUp() override {
        Add("Assets/Lua/Main.lua", "function Main() end");
        Add("Assets/GameResources/Texts/Note.txt", "a note");
        PackAndBoot();
        app_->startScript();
        ASSERT_NE(app_->luaAgent(), nullptr);
    }

    // Runs the chunk and returns the global Result as text.
    std::string Run(const std::string& code) {
        velde::lua::State* state = app_->luaAgent()->luaState();
        state->DoString("Result = nil\n" + code, "test");
        lua_State* L = state->L();
        lua_getglobal(L, "Result");
        std::string out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(TemplatesLuaTest, PoolsAndCollectorsFromTheScripts) {
    EXPECT_EQ(Run(R"(
        local objects = App.Instance.objectManager
        local a = objects:CreateObjectByPath("Assets/GameResources/Prefabs/Coin.prefab", true)
        objects:DestroyObject(a)
        local b = objects:CreateObjectByPath("Assets/GameResources/Prefabs/Coin.prefab", true)
        local refs = ReferenceCollector.Of(b)
        local tint = refs:Get("tint")
        Result = table.concat({tostring(a == b), refs:Get("count"), refs:Get("shine").name,
                               tint.r .. "," .. tint.a, tostring(refs:Get("missing")),
                               App.Instance.templatePoolManager.handedOutCount}, " ")
    )"),
              "true 1 Shine 1,1 nil 1");

    EXPECT_EQ(Run(R"(
        local request = App.Instance.objectManager:CreateObjectByPathAsync("Assets/GameResources/Prefabs/Coin.prefab")
        Result = tostring(request.isDone) .. " " .. request.sceneObject.name .. " " .. request.assetPath
    )"),
              "true Coin(Clone) Assets/GameResources/Prefabs/Coin.prefab");
}

// AssetType.Asset asks for any asset: a text and a template load with it as with their own
// types, and a type that does not fit still finds nothing.
TEST_F(TemplatesLuaTest, AssetTypeAssetFindsAnyAsset) {
    EXPECT_EQ(Run(R"(
        local resources = App.Instance.resourceManager
        local note = "Assets/GameResources/Texts/Note.txt"
        local any = resources:LoadAssetByPath(note, AssetType.Asset)
        local coin = resources:LoadAssetByPath("Assets/GameResources/Prefabs/Coin.prefab", AssetType.Asset)
        Result = table.concat({any:ToText(), any.asset.typeName, tostring(coin ~= nil),
                               resources:LoadAssetByPath(note, AssetType.TextAsset):ToText(),
                               tostring(resources:LoadAssetByPath(note, AssetType.Texture))}, " ")
    )"),
              "a note Velde.TextAsset true a note nil");
}

TEST_F(TemplatesLuaTest, VariablesAndEncodings) {
    EXPECT_EQ(Run(R"(
        local count = Variable.New("count", VariableType.Integer)
        count:SetValue(1)
        local speed = Variable.New("speed", VariableType.Float)
        speed:SetValue(2)
        local array = VariableArray.New()
        array:Add(count)
        array:Add(speed)
        local color = DataConverter.ToColor("not base64")
        Result = table.concat({DataConverter.GetStringInt32(1), array:Get("count"), array:Get("speed"),
                               array:FindIndex("speed"), array.Count, color.r .. color.g .. color.b .. color.a,
                               DataConverter.ToInt32("AQAAAA=="), DataConverter.ToRect("").width}, " ")
    )"),
              "AQAAAA== 1 2 1 2 1111 1 0");
    // A value of the wrong kind is a Lua error, not a crash; so is a number an Integer
    // variable cannot hold (it is not cut to fit).
    for (const char* value : {"'text'", "2.5", "2^40"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(Run(std::string("Variable.New('n', VariableType.Integer):SetValue(") + value + ")"),
                     velde::lua::Error);
    }
}

}  // namespace
}  // namespace velde::test
