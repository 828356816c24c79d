#pragma once
// The App booted over real scripts that write every scene-interaction event into a log, an
// orthographic main camera looking straight down, and the content project's layers
// ("SceneObject" 8, "Ground" 9, "Portal" 10) named through the settings.
//
// Screen 200 x 100 pixels; the camera at height 20 sees 20 x 10 m, so the screen point (sx, sy)
// lies over the world point ((sx - 100) / 10, 0, (sy - 50) / 10).

#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/core/settings.h"
#include "engine/device/device.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#include "framework/scene/scene_input.h"

#include <string>
#include <vector>

namespace velde::test {

constexpr const char* kEventLog = R"lua(
log = {}
local function n(x) local s = string.format("%.3f", x) return s == "-0.000" and "0.000" or s end
local function v(p) return "(" .. n(p.x) .. "," .. n(p.y) .. "," .. n(p.z) .. ")" end
local function put(s) log[#log + 1] = s end
function Main() end
function Listen()
    function TouchPhysicsController:OnTouchClick(p) put("OnTouchClick" .. v(p)) end
    function TouchPhysicsController:OnHitSelect(p) put("OnHitSelect" .. v(p)) end
    function TouchPhysicsController:OnHitTouch(p) put("OnHitTouch" .. v(p)) end
    function TouchPhysicsController:OnHitExcute(p) put("OnHitExcute" .. v(p)) end
    function TouchPhysicsController:OnHitOther(p) put("OnHitOther" .. v(p)) end
    function TouchPhysicsController:OnHitUI() put("OnHitUI") end
    function TouchPhysicsController:OnReleaseClick() put("OnReleaseClick") end
    function PhysicsController:OnClearSelect() put("OnClearSelect") end
    function SelectController:OnHitSelect(on) put(self.sceneObject.name .. ".OnHitSelect(" .. tostring(on) .. ")") end
    local function other(name)
        return function(self, o) put(self.sceneObject.name .. "." .. name .. "(" .. o.name .. ")") end
    end
    for _, n in ipairs({"OnCollisionEnter", "OnCollisionExit", "OnTriggerEnter", "OnTriggerExit"}) do
        ColliderController[n] = other(n)
    end
    for _, n in ipairs({"OnCollisionEnter2D", "OnCollisionExit2D", "OnTriggerEnter2D", "OnTriggerExit2D"}) do
        Collider2DController[n] = other(n)
    end
    for _, n in ipairs({"OnCollision", "OnCollisionExit", "OnCollision3D", "OnCollisionExit3D"}) do
        ItemCollisionController[n] = other(n)
    end
    Portal.OnPlayerPortal = other("OnPlayerPortal")
end
function Take() local s = table.concat(log, " "); log = {}; return s end
)lua";

class ScenePhysicsTest : public LuaAgentTest {
protected:
    ScenePhysicsTest() {
        Physics::ResetLayerCollisionMatrix();
        Settings::Current().Clear();
        std::string error;
        EXPECT_TRUE(Settings::Current().LoadString(R"({"layers": {"8": "SceneObject", "9": "Ground", "10": "Portal"}})", &error))
            << error;
        Device::Reset();
        Device::SetScreenSize(200, 100);
        RenderScreen::SetSource([] { return ScreenSize{Device::screenWidth(), Device::screenHeight()}; });
        Device::SetTouches({});
        Device::SetMouseButton(0, false);
        Framework::SceneInput::SetUi(nullptr, nullptr);
    }
    ~ScenePhysicsTest() override {
        Framework::SceneInput::SetUi(nullptr, nullptr);
        Device::Reset();
        RenderScreen::SetSource(nullptr);
        engine_.Shutdown();
        for (int layer : {8, 9, 10}) LayerMask::SetLayerName(layer, "");
        Settings::Current().Clear();
    }

    void Start() {
        Script("Main.lua", kEventLog);
        agent_ = Boot();
        ASSERT_NE(agent_, nullptr);
        agent_->CallGlobalFunction("Listen");  // the App registered the scene classes
        EXPECT_EQ(LayerMask::NameToLayer("Ground"), 9);
        // The boot left time on the clock: one frame takes it, so that from here on every
        // frame of 0.02 s is one fixed step.
        engine_.RunFrame();
        agent_->InvokeGlobalFunction<std::string>("Take");
    }

    Camera* TopCamera() {
        SceneObject* o = SceneObject::Create("Camera");
        o->SetTag(Camera::kMainCameraTag);
        o->transform()->SetPosition({0, 20, 0});
        o->transform()->SetEulerAngles({90, 0, 0});
        auto* camera = o->AddComponent<Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5;
        return camera;
    }

    static SceneObject* Box(const std::string& name, glm::vec3 at, glm::vec3 size, int layer, Transform* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->transform()->SetPosition(at);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }

    static void TouchAt(float x, float y) {
        Touch t;
        t.position = {x, y};
        Device::SetTouches({t});
    }

    // One fixed step per frame; the events of each step that had any, as "step N: ...".
    std::vector<std::string> Steps(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            clock_->Advance(0.02);
            engine_.RunFrame();
            ++step_;
            std::string events = agent_->InvokeGlobalFunction<std::string>("Take");
            if (!events.empty()) out.push_back("step " + std::to_string(step_) + ": " + events);
        }
        return out;
    }

    Framework::LuaAgent* agent_ = nullptr;
    int step_ = 0;
};

}  // namespace velde::test
