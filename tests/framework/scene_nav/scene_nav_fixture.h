#pragma once
// The App booted over real scripts that write every navigation event into a log, and the
// level as scene objects with mesh filters of one cube mesh:
//
//   floor x -10..10, z -10..10 (top y = 0); a wall x -0.5..0.5, z -6..6, 2 m high; a ramp from
//   (3, 0) up to (6, 1) along x at z -9..-5 with a platform x 6..9 at its top (y = 1); a slab
//   x 11..15, z -3..3 beyond a 1 m gap.

#include "tests/framework/app/lua_agent_fixture.h"

#include "engine/core/transform.h"
#include "engine/navigation/nav_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "framework/scene/nav_mesh_agent_controller.h"
#include "framework/scene/nav_mesh_runtime_build.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velde::test {

constexpr const char* kNavEventLog = R"lua(
log = {}
local function put(s) log[#log + 1] = s end
function Main() end
function Listen()
    function NavMeshAgentController:OnNavMeshAgentReach() put(self.sceneObject.name .. ".OnNavMeshAgentReach") end
    function NavMeshRuntimeBuild:OnUpdateNavMeshDataFinish() put(self.sceneObject.name .. ".OnUpdateNavMeshDataFinish") end
end
function Take() local s = table.concat(log, " "); log = {}; return s end
)lua";

class SceneNavTest : public LuaAgentTest {
protected:
    SceneNavTest() {
        NavMesh::ResetSettings();
        Physics::ResetLayerCollisionMatrix();
        const Mesh* builtin = BuiltinMesh("Cube");
        cube_->vertices = builtin->vertices;
        cube_->submeshes = builtin->submeshes;
    }
    ~SceneNavTest() override {
        engine_.Shutdown();
        NavMesh::ResetSettings();
    }

    void Start(const std::string& extraLua = "") {
        Script("Main.lua", std::string(kNavEventLog) + extraLua);
        agent_ = Boot();
        ASSERT_NE(agent_, nullptr);
        agent_->CallGlobalFunction("Listen");
        // The boot left time on the clock: one frame takes it, so that from here on every
        // frame of 0.02 s is one fixed step.
        engine_.RunFrame();
        Take();
    }
    std::string Take() { return agent_->InvokeGlobalFunction<std::string>("Take"); }

    SceneObject* Block(const std::string& name, glm::vec3 centre, glm::vec3 size, Transform* parent, float angle = 0) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->transform()->SetPosition(centre);
        o->transform()->SetRotation(glm::angleAxis(glm::radians(angle), glm::vec3(0, 0, 1)));
        o->transform()->SetLocalScale(size);
        o->AddComponent<MeshFilter>()->sharedMesh = cube_.get();
        return o;
    }
    // The level under one root; without the wall on request.
    SceneObject* Level(bool withWall = true) {
        SceneObject* root = SceneObject::Create("Level");
        Block("Floor", {0, -0.1f, 0}, {20, 0.2f, 20}, root->transform());
        if (withWall) Block("Wall", {0, 1, 0}, {1, 2, 12}, root->transform());
        const float angle = 18.434948822922f, a = glm::radians(angle);
        Block("Ramp", glm::vec3(4.5f, 0.5f, -7) - 0.1f * glm::vec3(-std::sin(a), std::cos(a), 0), {std::sqrt(10.0f), 0.2f, 4},
              root->transform(), angle);
        Block("Platform", {7.5f, 0.5f, -7}, {3, 1, 4}, root->transform());
        Block("Slab", {13, -0.1f, 0}, {4, 0.2f, 6}, root->transform());
        return root;
    }
    // A builder centred on the level, fed by it; built and waited for (its event taken).
    Framework::NavMeshRuntimeBuild* BuildLevel(bool withWall = true) {
        SceneObject* o = SceneObject::Create("Builder");
        o->transform()->SetPosition({2.5f, 1, 0});
        auto* b = o->AddComponent<Framework::NavMeshRuntimeBuild>();
        b->_trackedSize = {30, 8, 24};  // snaps to (0, 0.8, 0)
        b->AddRuntimeMeshFilterBySceneObject(Level(withWall));
        b->UpdateNavMeshData();
        Steps(1);  // starts
        NavMesh::WaitForBuilds();
        Steps(1);
        EXPECT_EQ(Take(), "Builder.OnUpdateNavMeshDataFinish");
        return b;
    }
    // A walker: an agent with its controller.
    Framework::NavMeshAgentController* Walker(const std::string& name, glm::vec3 at) {
        SceneObject* o = SceneObject::Create(name);
        o->transform()->SetPosition(at);
        o->AddComponent<NavMeshAgent>();
        return o->AddComponent<Framework::NavMeshAgentController>();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            clock_->Advance(0.02);
            engine_.RunFrame();
        }
    }

    std::unique_ptr<Mesh> cube_ = std::make_unique<Mesh>("Cube");
    Framework::LuaAgent* agent_ = nullptr;
};

}  // namespace velde::test
