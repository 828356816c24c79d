/*
 * Reads object trees from JSON, both as detached templates and straight into a scene, and checks
 * the two grades of failure. A broken structure refuses the whole tree with one error, while an
 * unknown name or bad value costs just that item and a warning. References are resolved once the
 * tree exists, and objects wake after that, so Awake can rely on every field. The asset resolver
 * is global and is set around the single read that needs it.
 */
#include "engine/content/serialized_object.h"

#include "engine/content/serialized_value.h"
#include "engine/core/destroy.h"
#include "engine/core/instantiate.h"
#include "engine/core/layers.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "serialized_fixture.h"

namespace velde::test {
namespace {

// The root has no name, so it takes the one passed to the reader. Its references name children
// that come later in the text, which can't be resolved in a single pass from top to bottom.
constexpr const char* kTurret = R"({
  "layer": "UI", "tag": "Enemy", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
  "components": [
    {"type": "Gadget", "enabled": false, "fields": {
      "count": 7, "speed": 1.5, "armed": true, "label": "top", "offset": [0, 1, 0],
      "turn": [0, 0, 0, 1], "steps": [1, 2, 3],
      "target": {"$ref": "Barrel/Tip"}, "anchor": {"$ref": "Barrel"},
      "partner": {"$ref": "Barrel", "component": "Gadget"}, "icon": {"$asset": "Assets/UI/Icon.png"}}}
  ],
  "children": [
    {"name": "Barrel", "active": false, "components": [{"type": "Gadget", "fields": {"count": 2}}],
     "children": [{"name": "Tip"}]}
  ]
})";

TEST_F(SerializedTest, TemplateKeepsTreeAndFieldsAndWakesOnlyInCopies) {
    Object iconAsset("Icon");
    SetSerializedAssetResolver([&](std::string_view path, std::string_view) -> Object* {
        return path == "Assets/UI/Icon.png" ? &iconAsset : nullptr;
    });
    SceneObject* turret = ReadObjectTemplate(std::string_view(kTurret), "Turret.prefab", "Turret");
    // Cleared right after the read, because the lambda refers to the local iconAsset.
    SetSerializedAssetResolver({});
    ASSERT_NE(turret, nullptr);
    // gtest evaluates the streamed message only on failure, so front() isn't called on an empty
    // log.
    EXPECT_TRUE(log_.entries().empty()) << log_.entries().front().message;

    EXPECT_EQ(turret->name(), "Turret");
    EXPECT_TRUE(turret->isDetached());
    EXPECT_EQ(turret->layer(), LayerMask::NameToLayer("UI"));
    EXPECT_EQ(turret->tag(), "Enemy");
    EXPECT_EQ(turret->transform()->localPosition(), glm::vec3(1, 2, 3));
    // The angle is compared with a tolerance because it comes back with rounding error.
    EXPECT_NEAR(turret->transform()->localEulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(turret->transform()->localScale(), glm::vec3(2));

    auto* g = turret->GetComponent<Gadget>();
    ASSERT_NE(g, nullptr);
    Transform* barrel = turret->transform()->Find("Barrel");
    ASSERT_NE(barrel, nullptr);
    EXPECT_FALSE(barrel->sceneObject()->activeSelf());
    EXPECT_EQ(g->count, 7);
    EXPECT_EQ(g->speed, 1.5f);
    EXPECT_TRUE(g->armed);
    EXPECT_FALSE(g->enabled());
    // The JSON says plain top. The brackets are added on the way in, so finding them shows the
    // label wasn't merely copied.
    EXPECT_EQ(g->label, "[top]");
    EXPECT_EQ(g->offset, glm::vec3(0, 1, 0));
    EXPECT_EQ(g->steps, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(g->target, barrel->Find("Tip")->sceneObject());
    EXPECT_EQ(g->anchor, barrel);
    // The component entry selects the Gadget on Barrel, not the one on the turret that holds the
    // reference.
    EXPECT_EQ(g->partner, barrel->sceneObject()->GetComponent<Gadget>());
    EXPECT_EQ(g->icon, &iconAsset);
    EXPECT_EQ(g->awakeCalls, 0);  // templates never wake

    SceneObject* copy = Instantiate(*turret);
    auto* live = copy->GetComponent<Gadget>();
    // The copy wakes although its Gadget is disabled: enabled doesn't hold back Awake.
    EXPECT_EQ(live->awakeCalls, 1);
    // Seven at that moment means the copy had its field values before it woke.
    EXPECT_EQ(live->countAtAwake, 7);
    // The template is detached from any scene, so the test destroys it itself.
    DestroyImmediate(turret);
}

TEST_F(SerializedTest, MalformedTreesAreRefusedWhole) {
    std::string deep = R"({"name": "x"})";
    // Each pass wraps the text in one more parent, so 120 passes go well beyond the limit of 100
    // levels.
    for (int i = 0; i < 120; ++i) deep = R"({"children": [)" + deep + "]}";
    const std::pair<std::string, std::string> cases[] = {
        {"{not json", "not valid JSON"},
        {"[1, 2]", "is not a JSON object"},
        {R"({"children": {"name": "a"}})", "are not an array"},
        {R"({"children": [{"name": 5}]})", "is not a text"},
        {R"({"components": [{"fields": {}}]})", "has no type name"},
        {R"({"components": [{"type": "Gadget"}], "children": [7]})", "is not a JSON object"},
        {deep, "nested deeper than 100 levels"},
    };
    for (const auto& [text, reason] : cases) {
        // The trace is cut to 60 characters because the deep case is nearly 2,000 long.
        SCOPED_TRACE(text.substr(0, 60));
        // Each case must log exactly one entry, so the previous one has to be gone.
        log_.Clear();
        EXPECT_EQ(ReadObjectTemplate(std::string_view(text), "Bad.prefab", "Bad"), nullptr);
        ASSERT_EQ(log_.entries().size(), 1u);
        EXPECT_EQ(log_.entries()[0].level, LogLevel::Error);
        EXPECT_NE(log_.entries()[0].message.find("Failed to read Bad.prefab: "), std::string::npos);
        EXPECT_NE(log_.entries()[0].message.find(reason), std::string::npos) << log_.entries()[0].message;
    }
    // The name comes from the case whose children are an object and not an array; a refused read
    // must not leave it in the scene.
    EXPECT_EQ(SceneObject::Find("a"), nullptr);
}

TEST_F(SerializedTest, UnknownNamesAndBadValuesAreSkippedWithWarnings) {
    SceneObject* obj = ReadObjectTemplate(std::string_view(R"({
      "layer": "NoSuchLayer", "position": [1, 2],
      "components": [
        {"type": "FromANewerClient", "fields": {"x": 1}},
        {"type": "Gadget", "fields": {"count": "seven", "speed": 2, "nope": 1, "steps": [1, "x", 3],
                                      "target": {"$ref": "Missing"}, "icon": {"$asset": "Assets/None.png"},
                                      "partner": {"$ref": "", "component": "Transform"}}}
      ]})"),
                                          "Odd.prefab", "Odd");
    ASSERT_NE(obj, nullptr);
    auto* g = obj->GetComponent<Gadget>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->count, 0);
    // The bad count comes first in the same component and doesn't stop the fields after it.
    EXPECT_EQ(g->speed, 2.0f);
    // A bad element becomes 0 and keeps its place, so the values after it don't shift.
    EXPECT_EQ(g->steps, (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(g->target, nullptr);
    EXPECT_EQ(obj->layer(), 0);
    // Two numbers out of three change nothing: the position isn't partly applied as (1, 2, 0).
    EXPECT_EQ(obj->transform()->localPosition(), glm::vec3(0));
    // Each fragment must appear exactly once, so a problem is neither missed nor reported twice.
    // Field messages name the file, the object and then the component's field.
    for (const char* fragment : {"Odd.prefab: Odd: layer: unknown layer NoSuchLayer",
                                 "Odd.prefab: Odd: position: expected an array of 3 numbers",
                                 "unknown component type FromANewerClient is left out",
                                 "Odd.prefab: Odd: Gadget.count: expected a whole number",
                                 "Odd.prefab: Odd: Gadget.nope: no such field",
                                 "Odd.prefab: Odd: Gadget.target: no object at 'Missing'",
                                 "Assets/None.png (Velde.Object) is not in any loaded bundle",
                                 "unknown component type Transform"}) {
        EXPECT_EQ(log_.Count(fragment), 1u) << fragment;
    }
    // Any error here would mean that a bad value was treated like a broken tree.
    for (const auto& e : log_.entries()) EXPECT_EQ(e.level, LogLevel::Warning) << e.message;
    DestroyImmediate(obj);
}

TEST_F(SerializedTest, SceneObjectsWakeAfterEveryFieldIsSet) {
    // The callback builds the scene's content and runs on load, not on registration.
    SceneManager::RegisterScene("Arena", [](Scene&) {
        // Spawner comes before Boss and refers to a child of an inactive root, so the lookup must
        // wait for the full tree and must also see inactive objects.
        ReadSceneObjects(std::string_view(R"({"objects": [
          {"name": "Spawner", "components": [{"type": "Gadget", "fields": {"count": 3, "target": {"$ref": "Boss/Head"}}}]},
          {"name": "Boss", "active": false, "children": [{"name": "Head"}]}
        ]})"),
                         "Arena.velde");
    });
    ASSERT_TRUE(SceneManager::LoadScene("Arena"));
    engine_.RunFrame();
    SceneObject* spawner = SceneObject::Find("Spawner");
    ASSERT_NE(spawner, nullptr);
    auto* g = spawner->GetComponent<Gadget>();
    EXPECT_EQ(g->countAtAwake, 3);
    ASSERT_NE(g->target, nullptr);
    EXPECT_EQ(g->target->name(), "Head");
    EXPECT_EQ(SceneObject::Find("Boss"), nullptr);  // authored inactive
    // Boss is still one of the two roots, although Find passes over it while it is inactive.
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 2);

    log_.Clear();
    // The first object is valid and the second is not. Half must vanish too, so objects already
    // read can't stay behind when a later one fails.
    EXPECT_FALSE(ReadSceneObjects(std::string_view(R"({"objects": [{"name": "Half"}, {"children": 3}]})"), "Broken.velde"));
    EXPECT_EQ(SceneObject::Find("Half"), nullptr);  // nothing of a refused scene stays
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Failed to read Broken.velde: the children of 'New Object' are not an array"));
}

}  // namespace
}  // namespace velde::test
