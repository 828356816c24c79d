/*
 * Exercises the object tree of a scene: lookup by path and type, layers and tags, placement under
 * a new parent, and deep copies of templates. The fixture starts an engine with a manual clock but
 * runs no frames, so the effects checked here are those that take place during the calls
 * themselves. Small behaviours defined at the top give the lookups something to find and the
 * copies references to rewire. Recorders show which hooks ran.
 */
#include "engine/core/engine.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "tests/engine/core/recorder.h"

#include <glm/gtc/epsilon.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velde {
namespace {

using ::testing::ElementsAre;

// Compares vectors component by component with a tolerance of 0.0001, since rotating and scaling
// floats leaves rounding errors that an exact comparison would trip over.
MATCHER_P(Near, expected, "") { return glm::all(glm::epsilonEqual(arg, expected, 1e-4f)); }

// Carries the kinds of data a copy has to treat differently: a plain value, a reference to an
// object, a list of references to components, and a reference meant to point outside the copied
// tree.
struct Health : Behaviour {
    int hp = 10;
    Ref<SceneObject> target;
    std::vector<Ref<Component>> parts;
    Ref<Transform> outside;
};
// Shares just the Behaviour base with Health, so exact type lookups must tell the two apart while
// a lookup for Behaviour returns both.
struct Armor : Behaviour {};

// Not copyable: instantiation leaves it out with a warning.
struct Unique : Behaviour {
    // A unique_ptr member removes the copy constructor, which is what makes the whole component
    // impossible to copy.
    std::unique_ptr<int> p = std::make_unique<int>(1);
};

class SceneObjectTest : public ::testing::Test {
protected:
    test::Journal journal;  // outlives the engine, whose shutdown still calls hooks
    Engine engine_{std::make_unique<ManualClock>()};
};

TEST_F(SceneObjectTest, HierarchyLookupAndComponentsByType) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("A", root->transform());
    SceneObject* b = SceneObject::Create("B", a->transform());
    SceneObject* hidden = SceneObject::Create("Hidden", root->transform());
    // The tree is now Root with the children A and Hidden, and B below A; only Hidden is switched
    // off.
    hidden->SetActive(false);
    auto* rootHealth = root->AddComponent<Health>();
    auto* bHealth = b->AddComponent<Health>();
    auto* hiddenArmor = hidden->AddComponent<Armor>();

    EXPECT_EQ(root->transform()->Find("A/B"), b->transform());
    EXPECT_EQ(root->transform()->Find("Hidden"), hidden->transform()) << "path lookup includes inactive children";
    EXPECT_EQ(root->transform()->Find("A/C"), nullptr);
    EXPECT_EQ(b->transform()->root(), root->transform());
    EXPECT_EQ(SceneObject::Find("B"), b);
    // A leading slash ties the path to a root object, while "A/B" also matches further down. That
    // is why "/A" finds nothing below: A is a child of Root.
    EXPECT_EQ(SceneObject::Find("/Root/A/B"), b);
    EXPECT_EQ(SceneObject::Find("A/B"), b);
    EXPECT_EQ(SceneObject::Find("Hidden"), nullptr) << "global lookup finds active objects only";
    EXPECT_EQ(SceneObject::Find("/A"), nullptr);

    EXPECT_EQ(b->GetComponentInParent<Health>(), bHealth);
    // A has no Health of its own, so the search climbs to Root; B, one line up, finds its own
    // first.
    EXPECT_EQ(a->GetComponentInParent<Health>(), rootHealth);
    EXPECT_EQ(a->GetComponentInChildren<Health>(), bHealth);
    EXPECT_EQ(root->GetComponentInChildren<Armor>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Armor>(true), hiddenArmor);
    EXPECT_THAT(root->GetComponentsInChildren<Health>(), ElementsAre(rootHealth, bHealth));
    // The order is depth first: B, two levels down under A, comes before Hidden, which is only one
    // level down. Going level by level would swap the last two.
    EXPECT_THAT(root->GetComponentsInChildren<Behaviour>(true), ElementsAre(rootHealth, bHealth, hiddenArmor));
    EXPECT_EQ(bHealth->GetComponent<Armor>(), nullptr);
    EXPECT_EQ(bHealth->transform(), b->transform());

    // Moving a child under an inactive parent deactivates it.
    b->transform()->SetParent(hidden->transform());
    // B itself was not switched off; being below an inactive object is enough to make it and its
    // components inactive.
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_FALSE(bHealth->isActiveAndEnabled());
    LogCapture log;
    // B is now below Hidden, which is below Root, so this move would close the tree into a loop.
    // It is refused with a log entry and Root stays a root.
    root->transform()->SetParent(b->transform());
    EXPECT_EQ(root->transform()->parent(), nullptr) << "an object cannot move under its own descendant";
    EXPECT_EQ(log.Count("SetParent of 'Root' refused"), 1u);
}

TEST_F(SceneObjectTest, LayersAndTags) {
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::LayerToName(2), "Ignore Raycast");
    ASSERT_TRUE(LayerMask::SetLayerName(9, "Terrain"));
    // An unknown name adds no bit and the others still count: 1 + 32 + 512 = 545.
    EXPECT_EQ(LayerMask::GetMask({"Default", "UI", "Terrain", "Nope"}), (1 << 0) | (1 << 5) | (1 << 9));
    EXPECT_TRUE(LayerMask(LayerMask::GetMask({"UI"})).Contains(5));

    SceneObject* o = SceneObject::Create("o");
    EXPECT_EQ(o->tag(), "Untagged");
    o->SetTag("Player");
    o->SetLayer(9);
    EXPECT_TRUE(o->CompareTag("Player"));
    EXPECT_EQ(SceneObject::FindWithTag("Player"), o);
    LogCapture log;
    // A mask has one bit per layer, 0 to 31. The invalid number is refused and the layer stays 9.
    o->SetLayer(40);
    EXPECT_EQ(o->layer(), 9);
    EXPECT_EQ(log.Count("A layer must be in the range 0..31"), 1u);
}

TEST_F(SceneObjectTest, TransformsKeepOrResetWorldPlacementWhenReparented) {
    SceneObject* parent = SceneObject::Create("parent");
    parent->transform()->SetPosition({10, 0, 0});
    parent->transform()->SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    parent->transform()->SetLocalScale({2, 2, 2});
    SceneObject* child = SceneObject::Create("child");
    // Leaves the child 5 units along world Z from the parent, which is turned 90 degrees about Y
    // and scaled by 2.
    child->transform()->SetPosition({10, 0, 5});

    child->transform()->SetParent(parent->transform(), true);
    EXPECT_THAT(child->transform()->position(), Near(glm::vec3(10, 0, 5)));
    // The world offset (0, 0, 5) turned back by 90 degrees is (-5, 0, 0), and dividing by the
    // scale 2 gives (-2.5, 0, 0). The local scale becomes 0.5 for the same reason, so that 2 times
    // 0.5 keeps the size in the world at 1.
    EXPECT_THAT(child->transform()->localPosition(), Near(glm::vec3(-2.5f, 0, 0)));
    EXPECT_THAT(child->transform()->lossyScale(), Near(glm::vec3(1, 1, 1)));
    EXPECT_THAT(child->transform()->localScale(), Near(glm::vec3(0.5f)));

    child->transform()->SetParent(nullptr, false);
    // Without a parent, local and world position are the same, so the kept local value shows up
    // directly as the world position.
    EXPECT_THAT(child->transform()->position(), Near(glm::vec3(-2.5f, 0, 0))) << "local values kept";
    child->transform()->SetParent(parent->transform(), false);
    // The same steps forwards: (-2.5, 0, 0) times 2 is (-5, 0, 0), turned it is (0, 0, 5), and
    // adding the parent's position gives (10, 0, 5).
    EXPECT_THAT(child->transform()->position(), Near(glm::vec3(10, 0, 5)));
    EXPECT_THAT(parent->transform()->InverseTransformPoint(parent->transform()->TransformPoint({1, 2, 3})),
                Near(glm::vec3(1, 2, 3)));
    // Forward is local +Z, which a turn of 90 degrees about Y takes to world +X.
    EXPECT_THAT(parent->transform()->forward(), Near(glm::vec3(1, 0, 0)));

    // Euler angles round-trip.
    child->transform()->SetLocalEulerAngles({30, 45, 60});
    EXPECT_THAT(child->transform()->localEulerAngles(), Near(glm::vec3(30, 45, 60)));
}

TEST_F(SceneObjectTest, InstantiateMakesADeepCopyAndWakesIt) {
    // A detached object is not active in any hierarchy, so components can be added and set up
    // without their hooks running, and the global lookup does not see it.
    SceneObject* tmpl = SceneObject::CreateDetached("Enemy");
    SceneObject* gun = SceneObject::Create("Gun", tmpl->transform());
    gun->SetLayer(5);
    gun->SetTag("Weapon");
    gun->transform()->SetLocalPosition({0, 1, 0});
    auto* health = tmpl->AddComponent<Health>();
    health->hp = 42;
    health->target = gun;
    SceneObject* world = SceneObject::Create("World");
    health->outside = world->transform();
    tmpl->AddComponent<test::Recorder>(journal, "r");
    tmpl->AddComponent<Unique>();
    SceneObject* off = SceneObject::Create("Off", tmpl->transform());
    off->SetActive(false);
    // One entry points to a component on an inactive child and the other to a Transform, so the
    // rewiring is checked inside a list and for different component types.
    health->parts = {off->AddComponent<test::Recorder>(journal, "off"), gun->transform()};
    EXPECT_FALSE(tmpl->activeInHierarchy());
    EXPECT_TRUE(journal.lines.empty()) << "templates never wake";
    EXPECT_EQ(SceneObject::Find("Enemy"), nullptr);

    LogCapture log;
    // The quaternion takes w first, so (1, 0, 0, 0) means no rotation.
    SceneObject* copy = Instantiate(*tmpl, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(copy->name(), "Enemy(Clone)");
    EXPECT_EQ(copy->scene(), &SceneManager::GetActiveScene());
    EXPECT_TRUE(copy->activeInHierarchy());
    // Only "r" wakes. The copy of "off" sits on an object that is copied as inactive, so its hooks
    // wait.
    EXPECT_THAT(journal.Take(), ElementsAre("r.Awake", "r.OnEnable"));
    EXPECT_EQ(log.Count("cannot be copied and is left out"), 1u);
    EXPECT_EQ(copy->GetComponent<Unique>(), nullptr);

    auto* copiedHealth = copy->GetComponent<Health>();
    ASSERT_NE(copiedHealth, nullptr);
    EXPECT_NE(copiedHealth, health);
    EXPECT_NE(copiedHealth->GetInstanceID(), health->GetInstanceID());
    EXPECT_EQ(copiedHealth->hp, 42);
    Transform* copiedGun = copy->transform()->Find("Gun");
    ASSERT_NE(copiedGun, nullptr);
    EXPECT_EQ(copiedGun->sceneObject()->layer(), 5);
    EXPECT_TRUE(copiedGun->sceneObject()->CompareTag("Weapon"));
    // The copy's position (5, 0, 0) plus the gun's local (0, 1, 0).
    EXPECT_THAT(copiedGun->position(), Near(glm::vec3(5, 1, 0)));
    EXPECT_FALSE(copy->transform()->Find("Off")->sceneObject()->activeSelf());
    // References into the template follow the copy; others stay.
    EXPECT_EQ(copiedHealth->target.get(), copiedGun->sceneObject());
    SceneObject* copiedOff = copy->transform()->Find("Off")->sceneObject();
    ASSERT_EQ(copiedHealth->parts.size(), 2u);
    EXPECT_EQ(copiedHealth->parts[0].get(), copiedOff->GetComponent<test::Recorder>());
    EXPECT_EQ(copiedHealth->parts[1].get(), copiedGun);
    // World is not part of the copied tree and has no counterpart in the copy, so the reference
    // still points to the original.
    EXPECT_EQ(copiedHealth->outside.get(), world->transform());
    EXPECT_EQ(health->target.get(), gun) << "the template keeps its own references";

    // Under a parent: local placement kept, or world placement with the world-space flag.
    SceneObject* parent = SceneObject::Create("parent");
    parent->transform()->SetPosition({100, 0, 0});
    SceneObject* local = Instantiate(*copiedGun->sceneObject(), parent->transform());
    // The local position (0, 1, 0) is kept and added to the parent's (100, 0, 0).
    EXPECT_THAT(local->transform()->position(), Near(glm::vec3(100, 1, 0)));
    SceneObject* inWorld = Instantiate(*copiedGun->sceneObject(), parent->transform(), true);
    // Here the world position is kept instead, which makes the local one (-95, 1, 0).
    EXPECT_THAT(inWorld->transform()->position(), Near(glm::vec3(5, 1, 0)));
    EXPECT_EQ(inWorld->transform()->parent(), parent->transform());

    DestroyImmediate(tmpl);
    // The template never woke, so destroying it calls neither OnDisable nor OnDestroy.
    EXPECT_TRUE(journal.lines.empty());
    EXPECT_TRUE(copy->alive()) << "copies do not depend on their template";
}

}  // namespace
}  // namespace velde
