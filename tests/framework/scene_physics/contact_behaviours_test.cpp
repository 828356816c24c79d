// The feeler rays of PhysicsController, the contact behaviours, the helpers, and behaviours
// that come from scene data, all reporting to real scripts.
#include "tests/framework/scene_physics/scene_physics_fixture.h"

#include "engine/physics/collider_2d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "framework/resource/object_manager.h"
#include "framework/scene/collider_controllers.h"
#include "framework/scene/object_handle_utils_physics.h"
#include "framework/scene/physics_controller.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A "SceneObject"-layer target 2 m in front (+z) of a body whose feeler ray is 3 m long.
class Feelers : public ScenePhysicsTest {
protected:
    // Start comes first because it boots the App, registers the scene classes and installs the
    // logging callbacks. The SelectController sits on the parent "Target" while the collider sits
    // on its child "TargetBody", so a hit on the child is logged under the parent's name.
    void SetUp() override {
        Start();
        SceneObject* holder = SceneObject::Create("Target");
        holder->AddComponent<SelectController>();
        // Centred at z 2 and 1 m deep, the box has its near face at z 1.5. The tests choose ray
        // lengths on either side of that distance.
        target_ = Box("TargetBody", {0, 0.5f, 2}, {1, 1, 1}, 8, holder->transform());
        SceneObject* body = SceneObject::Create("Body");
        body->AddComponent<SphereCollider>()->SetRadius(0.2f);
        body->AddComponent<Rigidbody>()->SetIsKinematic(true);
        controller_ = body->AddComponent<PhysicsController>();
        controller_->SetRaycastLength(3);
    }
    SceneObject* target_ = nullptr;
    PhysicsController* controller_ = nullptr;
};

// With no layer in the mask nothing can be hit, and the controller then raises OnClearSelect in
// each step, not just once.
TEST_F(Feelers, AMaskOfZeroClearsTheSelectionEveryStep) {
    controller_->EnableRaycastCheck(true);
    EXPECT_EQ(controller_->_hitLayMask, 0);
    EXPECT_THAT(Steps(3), ElementsAre("step 1: OnClearSelect", "step 2: OnClearSelect", "step 3: OnClearSelect"));
}

TEST_F(Feelers, SelectedEveryStepWhileInFrontAndReleasedOnceWhenGone) {
    // A name that matches no layer adds no bit: only "SceneObject" counts, giving 1 << 8 = 256.
    controller_->SetRaycastLayerMask({"SceneObject", "NoSuchLayer"});
    EXPECT_EQ(controller_->_hitLayMask, 1 << 8);
    controller_->EnableRaycastCheck(true);
    // Steps keeps counting across calls, so the second call's entries continue at step 3.
    auto log = Steps(2);
    target_->transform()->SetPosition({5, 0.5f, 2});  // out of the ray
    for (auto& s : Steps(2)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 1: Target.OnHitSelect(true)", "step 2: Target.OnHitSelect(true)",
                                 // seen gone after the step that moved it
                                 "step 3: Target.OnHitSelect(true)", "step 4: Target.OnHitSelect(false) OnClearSelect"));
    // Switching off clears first.
    controller_->EnableRaycastCheck(false);
    // The clear is raised inside EnableRaycastCheck(false) itself. Take reads and empties the log
    // without running a frame, so the event cannot come from a later step.
    EXPECT_EQ(agent_->InvokeGlobalFunction<std::string>("Take"), "OnClearSelect");
    EXPECT_THAT(Steps(2), IsEmpty());
}

// Extra rays take their length from _raycastLength times the factor at the same index in
// raycastRadio; an index past the end of that list counts as factor 1.
TEST_F(Feelers, TheFifthExtraRayHasFactorOne) {
    controller_->SetRaycastLayerMask({"SceneObject"});
    controller_->_raycastLength = 1.6f;  // the target's near face is 1.5 m away
    // Only the fifth extra ray points at it: with no factor given for it, it is 1.6 m long.
    std::vector<Ref<SceneObject>> pointers;
    // The first four pointers are turned to face -z and the fifth keeps +z. All stand at the
    // origin, so only the fifth can reach the target.
    for (int i = 0; i < 5; ++i) {
        SceneObject* p = SceneObject::Create("Pointer");
        p->transform()->SetEulerAngles({0, i < 4 ? 180.0f : 0.0f, 0});
        pointers.emplace_back(p);
    }
    controller_->raycastObject = pointers;
    controller_->transform()->SetEulerAngles({0, 180, 0});  // its own ray looks away too
    controller_->EnableRaycastCheck(true);
    EXPECT_THAT(Steps(1), ElementsAre("step 1: Target.OnHitSelect(true)"));
    controller_->raycastRadio.push_back(0.5f);  // a factor for the fifth: 0.8 m, short of it
    // The shorter ray counts in the very next step, whereas a moved target, as in the test above,
    // is noticed one step later.
    EXPECT_THAT(Steps(1), ElementsAre("step 2: Target.OnHitSelect(false) OnClearSelect"));
}

// Lua tables convert both ways here: names become the layer mask, and the object list assigned to
// raycastObject reads back with its length and 1-based order. The returned w of 1.0 is the
// unrotated body.
TEST_F(Feelers, TheScriptsSetTheMaskAndTheExtraRays) {
    agent_->luaState()->DoString(R"lua(
        function UseController(c)
            c:SetRaycastLayerMask({"SceneObject", "Ground", "Nowhere"})
            c.raycastObject = {SceneObject.Find("Target"), SceneObject.Find("Body")}
            c:SetRaycastLength(2.5)
            c:EnableRaycastCheck(true)
            local r = c:GetRotation()
            return #c.raycastObject .. " " .. c.raycastObject[1].name .. " " .. string.format("%.1f", r.w)
        end
    )lua", "test");
    EXPECT_EQ(agent_->InvokeGlobalFunction<std::string>("UseController", controller_), "2 Target 1.0");
    // "SceneObject" and "Ground" give 256 | 512 = 768; "Nowhere" is skipped without an error.
    EXPECT_EQ(controller_->_hitLayMask, (1 << 8) | (1 << 9));
    EXPECT_FLOAT_EQ(controller_->_raycastLength, 2.5f);
    // The body and both extra objects stand at the origin facing +z, yet a step logs one
    // OnHitSelect for the target, not one per ray.
    EXPECT_THAT(Steps(1), ElementsAre("step 1: Target.OnHitSelect(true)"));
    EXPECT_EQ(Errors(), 0u);
}

// Velocity, rotation and the kinematic flag set before the controller wakes are held behind the
// _waitAwake flags, then applied and the flags cleared on activation.
TEST_F(ScenePhysicsTest, BufferedBodySettingsApplyWhenTheControllerWakes) {
    Start();
    SceneObject* o = SceneObject::Create("Mover");
    // The object must be inactive before the components are added; otherwise the controller would
    // wake at once and nothing would be held back.
    o->SetActive(false);
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    auto* controller = o->AddComponent<PhysicsController>();
    controller->SetVelocity(0, 0, 3);
    controller->SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    controller->EnableKinematic(false);
    // Until the controller wakes, GetRotation still gives the identity, not the rotation waiting
    // to be applied.
    EXPECT_EQ(controller->GetRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(controller->_waitAwakeVelocity && controller->_waitAwakeRotation && controller->_waitAwakeKinematic);
    o->SetActive(true);
    EXPECT_FALSE(controller->_waitAwakeVelocity || controller->_waitAwakeRotation || controller->_waitAwakeKinematic);
    // The dot product of two unit quaternions is 1 when they are the same rotation, so this
    // compares them with one tolerance.
    EXPECT_NEAR(glm::dot(controller->GetRotation(), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))), 1.0f, 1e-6f);
    // 50 steps of 0.02 s make 1 s, and 3 m/s without gravity gives z 3. The quarter turn about y
    // does not bend the path, so the velocity is in world axes.
    Steps(50);
    EXPECT_NEAR(o->transform()->position().z, 3.0f, 1e-3f);
    controller->EnableKinematic(true);
    EXPECT_TRUE(rb->isKinematic());
}

// Each behaviour filters and names contacts its own way, so one contact can raise several events
// in a step. The expected log also fixes their order within the step.
TEST_F(ScenePhysicsTest, ContactBehavioursReportTheOtherObject) {
    Start();
    SceneObject* floor = Box("Floor", {0, 0, 0}, {10, 1, 10}, 0);
    floor->AddComponent<ColliderController>();
    floor->AddComponent<ItemCollisionController>();  // hears of "SceneObject"-layer objects only
    // The crate's underside is at 1.0 - 0.5 = 0.5, exactly the floor's top, so the two touch in
    // step 1 without a fall.
    SceneObject* crate = Box("Crate", {0, 1.0f, 0}, {1, 1, 1}, 8);
    crate->AddComponent<Rigidbody>();
    crate->AddComponent<ItemCollisionController>();  // the floor is not on that layer
    // Layer 10 is the one named "Portal". The zone spans x -1 to 1 and y 2 to 4, clear of the
    // crate below, whose top is at 1.5, and of the player waiting at x -5.
    SceneObject* zone = Box("Zone", {0, 3, 0}, {2, 2, 2}, 10);
    zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
    SceneObject* player = Box("Player", {-5, 3, 0}, {1, 1, 1}, 0);
    player->AddComponent<Rigidbody>()->SetIsKinematic(true);
    player->AddComponent<ColliderController>();
    player->AddComponent<Portal>();
    auto log = Steps(1);
    player->transform()->SetPosition({0, 3, 0});
    for (auto& s : Steps(1)) log.push_back(s);
    player->transform()->SetPosition({-5, 3, 0});
    for (auto& s : Steps(1)) log.push_back(s);
    DestroyImmediate(floor->GetComponent<BoxCollider>());  // leaves without exit messages
    // Step 4 logs nothing, which is why the expected list ends at step 3.
    for (auto& s : Steps(1)) log.push_back(s);
    EXPECT_THAT(log, ElementsAre("step 1: Floor.OnCollisionEnter(Crate) Floor.OnCollision3D(Crate)",
                                 "step 2: Player.OnTriggerEnter(Zone) Player.OnPlayerPortal(Zone)",
                                 "step 3: Player.OnTriggerExit(Zone)"));
    EXPECT_EQ(Errors(), 0u);
}

// Without a body of its own the box stays put; a caller that wants it to fall adds a Rigidbody2D.
// No layer is set, which matters to behaviours that filter by layer.
SceneObject* Box2D(const std::string& name, glm::vec2 at, glm::vec2 size, bool trigger) {
    SceneObject* o = SceneObject::Create(name);
    o->transform()->SetPosition({at.x, at.y, 0});
    auto* c = o->AddComponent<BoxCollider2D>();
    c->SetSize(size);
    c->SetIsTrigger(trigger);
    return o;
}

// The ball falls through the sensor, whose span is y -2.25 to -1.75, and lands on the floor's top
// at y -5.5, its centre then at -5.
TEST_F(ScenePhysicsTest, TwoDimensionalContactsReachTheScripts) {
    Start();
    // For 2D contacts ItemCollisionController raises OnCollision and OnCollisionExit instead of
    // the 3D names, and it reports the ball although no layer was given to it.
    Box2D("Sensor", {0, -2}, {4, 0.5f}, true)->AddComponent<ItemCollisionController>();
    Box2D("Floor", {0, -6}, {20, 1}, false)->AddComponent<Collider2DController>();
    SceneObject* ball = Box2D("Ball", {0, 0}, {1, 1}, false);
    ball->AddComponent<Rigidbody2D>();
    ball->AddComponent<Collider2DController>();
    std::vector<std::string> events;
    // Cuts the "step N: " prefix, since the step of each contact depends on the fall. What is
    // checked is the order, and that the resting ball raises no further events over the 3 s.
    for (auto& s : Steps(150)) events.push_back(s.substr(s.find(':') + 2));
    EXPECT_THAT(events, ElementsAre("Sensor.OnCollision(Ball) Ball.OnTriggerEnter2D(Sensor)",
                                    "Sensor.OnCollisionExit(Ball) Ball.OnTriggerExit2D(Sensor)",
                                    "Floor.OnCollisionEnter2D(Ball) Ball.OnCollisionEnter2D(Floor)"));
}

// The collider helpers work on the given object and its active descendants. Cancel clears the
// enabled flag and Reset sets it again, either for all collider types or for the one in the name.
TEST_F(ScenePhysicsTest, ObjectHandleUtilsSwitchCollidersAndConstraints) {
    Start();
    SceneObject* root = Box("Root", {0, 0, 0}, {1, 1, 1}, 0);
    SceneObject* child = SceneObject::Create("Child", root->transform());
    auto* sphere = child->AddComponent<SphereCollider>();
    auto* capsule = child->AddComponent<CapsuleCollider>();
    auto* wheel = child->AddComponent<WheelCollider>();
    auto* mesh = child->AddComponent<MeshCollider>();
    auto* terrain = child->AddComponent<TerrainCollider>();
    SceneObject* hidden = SceneObject::Create("Hidden", root->transform());
    auto* hiddenBox = hidden->AddComponent<BoxCollider>();
    hidden->SetActive(false);
    auto* rootBox = root->GetComponent<BoxCollider>();
    // Holds one collider of each type used here; hiddenBox is left out because it is checked
    // separately.
    std::vector<Collider*> all{rootBox, sphere, capsule, wheel, mesh, terrain};

    ObjectHandleUtils::CancelCollider(root);
    for (Collider* c : all) EXPECT_FALSE(c->enabled()) << c->GetInstanceID();
    EXPECT_TRUE(hiddenBox->enabled());  // inactive descendants are left alone
    ObjectHandleUtils::ResetSphereCollider(root);
    EXPECT_TRUE(sphere->enabled());
    EXPECT_FALSE(capsule->enabled());
    ObjectHandleUtils::ResetCollider(root);
    for (Collider* c : all) EXPECT_TRUE(c->enabled());
    Framework::ObjectHandleUtils::CancelBoxColliders(root);
    EXPECT_FALSE(rootBox->enabled());
    EXPECT_TRUE(sphere->enabled());
    ObjectHandleUtils::ResetBoxColliders(root);
    ObjectHandleUtils::SetBoxCollidersTrigger(root, true);
    EXPECT_TRUE(rootBox->isTrigger());
    EXPECT_FALSE(hiddenBox->isTrigger());

    // The example: constraints 64, then position x and rotation y frozen, rotation z released.
    auto* rb = root->AddComponent<Rigidbody>();
    // The bits are 2, 4, 8 for position x, y, z and 16, 32, 64 for rotation x, y, z, in the order
    // of the arguments. From 64, the call adds 2 and 32 and clears 64, leaving 34.
    rb->SetConstraints(64);
    ObjectHandleUtils::SetConstraints(root, true, false, false, false, true, false);
    EXPECT_EQ(rb->constraints(), 34);
    ObjectHandleUtils::SetConstraints(child, true, true, true, true, true, true);  // no body: nothing
    ObjectHandleUtils::SetConstraints(nullptr, true, true, true, true, true, true);

    // And the same from the scripts.
    agent_->luaState()->DoString(R"lua(
        local root = SceneObject.Find("Root")
        ObjectHandleUtils.SetConstraints(root, false, true, false, false, false, true)
        ObjectHandleUtils.CancelCollider(root)
    )lua", "test");
    // The call replaces the earlier 34 altogether: its bits 2 and 32 are passed as false and go,
    // while position y (4) and rotation z (64) are set.
    EXPECT_EQ(rb->constraints(), 4 | 64);
    EXPECT_FALSE(rootBox->enabled());
    EXPECT_EQ(Errors(), 0u);
}

// Colouring a text attaches an Outline when its object has none and reuses the present one
// afterwards. Null arguments are ignored by both helpers.
TEST_F(ScenePhysicsTest, OutlineColoursOfEffectsAndTexts) {
    Start();
    SceneObject* label = SceneObject::Create("Label");
    auto* text = label->AddComponent<ui::Text>();
    ObjectHandleUtils::SetTextOutlineColor(text, {1, 0, 0, 1});
    auto* outline = label->GetComponent<ui::Outline>();
    ASSERT_NE(outline, nullptr);  // attached for the text
    EXPECT_EQ(outline->effectColor, glm::vec4(1, 0, 0, 1));
    ObjectHandleUtils::SetTextOutlineColor(text, {0, 1, 0, 1});
    // A second component here would mean the helper attaches one per call, and the outline pointer
    // kept above would no longer show the latest colour.
    EXPECT_EQ(label->GetComponents<ui::Outline>().size(), 1u);
    EXPECT_EQ(outline->effectColor, glm::vec4(0, 1, 0, 1));
    ObjectHandleUtils::SetOutlineColor(nullptr, {1, 1, 1, 1});
    ObjectHandleUtils::SetTextOutlineColor(nullptr, {1, 1, 1, 1});
    // From the scripts, with their Color values.
    agent_->luaState()->DoString(R"lua(
        function Paint(text, outline)
            ObjectHandleUtils.SetTextOutlineColor(text, Color.New(0, 0, 1, 1))
            local first = outline.sceneObject.name
            ObjectHandleUtils.SetOutlineColor(outline, Color.New(0.5, 0.25, 0, 1))
            return first
        end
    )lua", "test");
    EXPECT_EQ(agent_->InvokeGlobalFunction<std::string>("Paint", text, outline), "Label");
    // Paint sets blue through the text first, then this colour on the same outline, so the last
    // write shows. The values are exact in binary, which lets the comparison be exact.
    EXPECT_EQ(outline->effectColor, glm::vec4(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(Errors(), 0u);
}

// The prefab's field values must reach the components as they are created. The _onCollisionEnter
// field also changes which script method the contact calls, here OnLanded in place of
// OnCollisionEnter.
TEST_F(ScenePhysicsTest, BehavioursAndCollidersComeFromContent) {
    project_.Write("Assets/GameResources/Prefabs/Crate.prefab", R"({
        "name": "Crate", "layer": 8,
        "components": [
            {"type": "BoxCollider", "fields": {"size": [2, 1, 2], "center": [0, 0.5, 0]}},
            {"type": "Rigidbody", "fields": {"mass": 3, "constraints": 112}},
            {"type": "ColliderController", "fields": {"_onCollisionEnter": "OnLanded"}},
            {"type": "PhysicsController", "fields": {"_hitLayMask": 256, "raycastRadio": [0.5]}},
            {"type": "SceneGrid", "fields": {"col": 12}}
        ]})");
    Start();
    // This has to follow Start, which registers ColliderController. The function looks up the
    // global log when called, which it must, because Take swaps in a new table each time.
    agent_->luaState()->DoString(R"lua(
        function ColliderController:OnLanded(o) log[#log + 1] = "landed on " .. o.name end
    )lua", "test");
    Box("Floor", {0, -0.5f, 0}, {20, 1, 20}, 0);
    SceneObject* crate = app_->objectManager()->CreateObjectByPath("Assets/GameResources/Prefabs/Crate.prefab", false);
    ASSERT_NE(crate, nullptr);
    crate->transform()->SetPosition({0, 2, 0});
    auto* box = crate->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), glm::vec3(2, 1, 2));
    auto* rb = crate->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mass(), 3.0f);
    // 112 = 16 + 32 + 64 freezes all three rotations, so the crate comes down flat.
    EXPECT_EQ(rb->constraints(), 112);
    EXPECT_EQ(crate->GetComponent<PhysicsController>()->_hitLayMask, 256);
    // The list from the content replaces the default factors instead of being added to them.
    EXPECT_THAT(crate->GetComponent<PhysicsController>()->raycastRadio, ElementsAre(0.5f));
    EXPECT_EQ(crate->GetComponent<SceneGrid>()->col, 12);
    std::vector<std::string> events;
    for (auto& s : Steps(100)) events.push_back(s.substr(s.find(':') + 2));
    // The logger's "Crate.OnCollisionEnter(Floor)" is absent because the contact goes to OnLanded.
    // The PhysicsController adds no OnClearSelect either, as its raycast check was not switched
    // on.
    EXPECT_THAT(events, ElementsAre("landed on Floor"));
    // Resting on its centred box: the object sits at the floor's top.
    EXPECT_NEAR(crate->transform()->position().y, 0.0f, 0.01f);
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
}  // namespace velde::test
