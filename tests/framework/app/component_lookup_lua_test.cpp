// Scripts finding and adding components by class table or class name: a base class finds
// its subclasses, children and parents are searched as the engine does (inactive objects
// only when asked), a component asks its scene object, and a name that is no component
// class is a script error rather than a silent nil.
#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/ui/register.h"

namespace velde::test {
namespace {

class ComponentLookupLuaTest : public LuaAgentTest {
protected:
    ComponentLookupLuaTest() { ui::RegisterUITypes(); }
    std::string Run(const std::string& function) {
        return app_->luaAgent()->InvokeGlobalFunction<std::string>(function);
    }
};

TEST_F(ComponentLookupLuaTest, FindsAndAddsByClassTableOrName) {
    Script("Main.lua", R"lua(
function Main() end
function Check()
    local out = {}
    local function add(s) out[#out + 1] = tostring(s) end
    local root = SceneObject.Create("Root")
    local canvas = root:AddComponent(Canvas)
    local child = SceneObject.Create("Child", root.transform)
    local hidden = SceneObject.Create("Hidden", child.transform)
    hidden:SetActive(false)
    add(child:GetComponent(Button) == nil)
    local button = child:AddComponent("Button")
    add(button ~= nil and child:GetComponent(Button) == button)
    add(child:GetComponent("Selectable") == button)        -- a base class finds the subclass
    add(button:GetComponent(Transform) == child.transform) -- a component asks its object
    hidden:AddComponent(Image)
    child:AddComponent(Image)
    add(#root:GetComponentsInChildren(Image))              -- the inactive one is skipped
    add(#root:GetComponentsInChildren(Image, true))
    add(root:GetComponentInChildren(Image) == child:GetComponent(Image))
    add(button:GetComponentInParent(Canvas) == canvas)
    add(#child:GetComponents(Component))                   -- transform, button, image
    add(child:AddComponent(Transform))                     -- not something one can add
    local ok, err = pcall(child.GetComponent, child, "Buton")
    add(ok)
    add(string.find(err, "component class or its name expected, got Buton", 1, true) ~= nil)
    ok = pcall(child.GetComponent, child, Vector3)
    add(ok)
    Object.DestroyImmediate(root)
    add(child:GetComponent(Button))                        -- a destroyed object has none
    return table.concat(out, ",")
end
)lua");
    ASSERT_NE(Boot(), nullptr);
    EXPECT_EQ(Run("Check"), "true,true,true,true,1,2,true,true,3,nil,false,true,false,nil");
}

}  // namespace
}  // namespace velde::test
