// Objects that come from content (template copies, scene objects) carry behaviours whose script
// events must reach the scripts although no script ever fetched them.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/content/component_registry.h"
#include "framework/base/script_events.h"
#include "framework/resource/object_manager.h"
#include "lua/binding.h"

namespace velde::test {
namespace {

// A behaviour that announces itself to the scripts when it starts.
class Beacon : public Behaviour {
public:
    void Start() override { Framework::RaiseScriptEvent(this, "OnBeacon", label); }
    std::string label;
};

TEST_F(LuaAgentTest, ABehaviourFromContentReceivesItsScriptEventWithoutAScriptFetchingIt) {
    ComponentRegistry::Register<Beacon>("Beacon").Field("label", &Beacon::label);
    project_.Write("Assets/GameResources/Prefabs/Tower.prefab",
                   R"({"children": [{"name": "Lamp", "components": [{"type": "Beacon", "fields": {"label": "north"}}]}]})");
    Script("Main.lua", R"lua(
heard = {}
function Main() end
function Listen()
    function Beacon:OnBeacon(label) heard[#heard + 1] = self.sceneObject.name .. ":" .. label end
end
function Heard() return table.concat(heard, ",") end
)lua");
    Framework::LuaAgent* agent = Boot();
    ASSERT_NE(agent, nullptr);
    lua::Class<Beacon>(*agent->luaState(), "Beacon").Base<Behaviour>();
    agent->CallGlobalFunction("Listen");

    SceneObject* tower =
        app_->objectManager()->CreateObjectByPath("Assets/GameResources/Prefabs/Tower.prefab", false);
    ASSERT_NE(tower, nullptr);
    Frames(2);
    EXPECT_EQ(agent->InvokeGlobalFunction<std::string>("Heard"), "Lamp:north");
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
