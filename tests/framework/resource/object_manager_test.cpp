/*
 * Creates scene objects from packed templates through the ObjectManager, both plain and pooled, at
 * once and through waitable requests. The pool's handed-out count tells the two kinds apart, since
 * plain copies leave it unchanged. The later tests look at the ReferenceCollector such objects
 * carry: how its stored variables are decoded, how references inside a template are redirected to
 * the copy, and what happens to malformed entries.
 */
#include "tests/framework/resource/template_fixture.h"

#include "framework/resource/object_create_request.h"
#include "framework/resource/reference_collector.h"
#include "framework/variables/data_converter.h"

#include "engine/content/serialized_object.h"
#include "engine/core/destroy.h"
#include "engine/core/transform.h"

namespace velde::test {
namespace {

using Framework::ObjectCreateRequest;
using Game::Variables::Color;
using Game::Variables::Value;

class ObjectManagerTest : public TemplateTest {
protected:
    void SetUp() override {
        // A text asset at a valid path lets a test ask for an object where the content is no
        // template. It has to be added before PackAndBoot, which packs what has been added so far.
        Add("Assets/GameResources/Texts/Note.txt", "not a template");
        PackAndBoot();
    }
    Framework::ObjectManager* objects() { return app_->objectManager(); }
};

TEST_F(ObjectManagerTest, CreatesPlainAndPooledCopiesByPath) {
    SceneObject* plain = objects()->CreateObjectByPath(kCoinPath, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isDetached());
    EXPECT_EQ(plain->transform()->localPosition(), glm::vec3(1, 2, 3));
    EXPECT_NE(plain->transform()->Find("Shine"), nullptr);
    EXPECT_EQ(pool()->handedOutCount(), 0u);

    SceneObject* pooled = objects()->CreateObjectByPath(kCoinPath, true);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pool()->handedOutCount(), 1u);
    // DestroyObject serves both kinds. A pooled object goes back to the pool, so the next pooled
    // request for the same path returns the very same pointer.
    objects()->DestroyObject(pooled);
    EXPECT_EQ(objects()->CreateObjectByPath(kCoinPath, true), pooled);

    // A plain copy given back is destroyed, not pooled.
    Ref<SceneObject> plainRef(plain);
    objects()->DestroyObject(plain);
    Frame();
    EXPECT_FALSE(plainRef);

    // A missing path and an asset of the wrong type both give null, whether or not pooling was
    // asked for.
    EXPECT_EQ(objects()->CreateObjectByPath("Assets/GameResources/Prefabs/Missing.prefab", false), nullptr);
    EXPECT_EQ(objects()->CreateObjectByPath("Assets/GameResources/Texts/Note.txt", true), nullptr);
}

TEST_F(ObjectManagerTest, WaitableCreationIsDoneAtOnceForACachedTemplate) {
    auto loading = objects()->CreateObjectByPathAsync(kCoinPath, true);
    // Nothing is cached yet, so this request needs some frames to finish and must not report
    // itself done on return.
    EXPECT_FALSE(loading->isDone());
    EXPECT_EQ(loading->assetPath(), kCoinPath);
    ASSERT_TRUE(RunUntil([&] { return loading->isDone(); }));
    ASSERT_NE(loading->sceneObject(), nullptr);
    EXPECT_EQ(pool()->handedOutCount(), 1u);

    // The template is cached now: the next request is done before it is returned.
    auto cached = objects()->CreateObjectByPathAsync(kCoinPath, false);
    EXPECT_TRUE(cached->isDone());
    ASSERT_NE(cached->sceneObject(), nullptr);
    EXPECT_NE(cached->sceneObject(), loading->sceneObject());
    // Still 1, because the second request asked for a plain copy.
    EXPECT_EQ(pool()->handedOutCount(), 1u);

    auto missing = objects()->CreateObjectByPathAsync("Assets/GameResources/Prefabs/Missing.prefab", true);
    // A request for a missing template has to finish with a null object; otherwise code waiting on
    // isDone would wait forever.
    ASSERT_TRUE(RunUntil([&] { return missing->isDone(); }));
    EXPECT_EQ(missing->sceneObject(), nullptr);
}

TEST_F(ObjectManagerTest, ReferenceCollectorReadsItsStoredVariables) {
    // This is the gem template's own object, not a copy. The collector's "gem" entry points at
    // another template, so it must resolve to exactly this object, while "shine" resolves within
    // the coin copy.
    SceneObject* gem = LoadTemplate(kGemPath) ? static_cast<SceneObject*>(LoadTemplate(kGemPath)->asset()) : nullptr;
    ASSERT_NE(gem, nullptr);
    SceneObject* coin = objects()->CreateObjectByPath(kCoinPath, false);
    ASSERT_NE(coin, nullptr);
    auto* refs = coin->GetComponent<ReferenceCollector>();
    ASSERT_NE(refs, nullptr);
    // Any entry above or below Info counts as a failure and is printed, so a field that was read
    // with a warning shows its reason here.
    for (const auto& e : log_.entries())
        if (e.level != LogLevel::Info) ADD_FAILURE() << e.message;

    EXPECT_EQ(refs->Get<int32_t>("count"), 1);  // the first of two variables named "count"
    EXPECT_EQ(refs->Get<Color>("tint"), (Color{1, 1, 1, 1}));  // empty text: opaque white
    // A reference into the template names the copy's own object.
    EXPECT_EQ(refs->Get<SceneObject*>("shine"), coin->transform()->Find("Shine")->sceneObject());
    EXPECT_EQ(refs->Get<SceneObject*>("gem"), gem);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(refs->Get("nothing")));

    // The written-out form stores the same encoding.
    EXPECT_EQ(refs->Variables()[2].dataValue(), Game::Variables::DataConverter::GetString(int32_t{9}));
    refs->Dispose();  // no UI controls: nothing to clear, nothing breaks
    EXPECT_EQ(refs->Get<int32_t>("count"), 1);
}

TEST_F(ObjectManagerTest, BadVariablesAreReportedAndSkipped) {
    // Four entries, each bad in its own way: an unknown type name, a type number that is not
    // supported, text where a Float is needed, and a bare 7 in place of an object. Reading must
    // carry on past each of them.
    SceneObject* obj = ReadObjectTemplate(std::string_view(R"({"components": [{"type": "ReferenceCollector",
        "fields": {"Variables": [{"name": "a", "type": "Nope"}, {"name": "b", "type": 42},
                                 {"name": "c", "type": "Float", "value": "fast"}, 7]}}]})"),
                                          "Bad.prefab", "Bad");
    ASSERT_NE(obj, nullptr);
    auto* refs = obj->GetComponent<ReferenceCollector>();
    ASSERT_NE(refs, nullptr);
    const std::string where = "Bad.prefab: Bad: ReferenceCollector.Variables: ";
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, where + "variable a: unknown type Nope"));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, where + "expected a number"));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, where + "a variable must be a JSON object"));
    ASSERT_EQ(refs->Variables().size(), 4u);  // bad entries keep their place, as authored
    // An unsupported type number is kept and refused when the value is read, whereas the
    // unreadable Float falls back to 0.
    EXPECT_THROW(refs->Get("b"), Game::Variables::NotSupportedError);
    EXPECT_EQ(refs->Get<float>("c"), 0.0f);
    // The template was read directly and not through the manager, so the test destroys it itself.
    DestroyImmediate(obj);
}

}  // namespace
}  // namespace velde::test
