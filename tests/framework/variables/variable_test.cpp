/*
 * Checks how a typed variable turns values into stored text and object references and back, and
 * how a list of such variables is searched by name. A value goes in through SetValue, is encoded
 * or kept as a weak reference according to the declared kind, and comes out through GetValue,
 * which throws when the requested type does not fit. The fixture keeps an engine alive around each
 * test, because the reference tests create and destroy real scene objects.
 */
#include "framework/variables/variable.h"

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "framework/variables/data_converter.h"
#include "framework/variables/variable_array.h"

#include <gtest/gtest.h>

namespace Game::Variables {
namespace {

// A UI control stand-in with one listener list, and a subclass of it.
class TestButton : public velde::Behaviour {
public:
    std::vector<std::function<void()>> onClick;
};
class FancyButton : public TestButton {};

class VariableTest : public ::testing::Test {
protected:
    VariableTest() : engine_(std::make_unique<velde::ManualClock>()) {}
    velde::Engine engine_;
};

TEST_F(VariableTest, PlainValuesAreStoredInTheirEncoding) {
    Variable count("count", VariableType::Integer);
    count.SetValue(int32_t{1});
    // The four little-endian bytes 01 00 00 00 of the integer 1 in base64.
    EXPECT_EQ(count.dataValue(), "AQAAAA==");
    EXPECT_EQ(count.GetValue<int32_t>(), 1);

    Variable title("title", VariableType::String);
    title.SetValue(std::string("关卡"));
    EXPECT_EQ(title.GetValue<std::string>(), "关卡");
    title.SetValue(Value{});  // none stores the empty text
    EXPECT_EQ(title.dataValue(), "");

    Variable tint("tint", VariableType::Color);
    EXPECT_EQ(tint.GetValue<Color>(), (Color{1, 1, 1, 1}));  // empty text
    // FromStored takes the text as it is, so a bad encoding shows up at the read, which falls back
    // to white instead of throwing.
    tint = Variable::FromStored("tint", VariableType::Color, "#ff0000");
    EXPECT_EQ(tint.GetValue<Color>(), (Color{1, 1, 1, 1}));  // not base64
    tint.SetValue(Color{0, 0, 1, 0.5f});
    EXPECT_EQ(tint.GetValue<Color>(), (Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(tint.ValueType(), std::type_index(typeid(Color)));
}

TEST_F(VariableTest, ReferencesAreWeakAndTyped) {
    auto* go = velde::SceneObject::Create("target");
    auto* button = go->AddComponent<TestButton>();

    Variable ref("target", VariableType::SceneObject);
    EXPECT_EQ(ref.GetValue<velde::SceneObject*>(), nullptr);  // none gives none
    EXPECT_EQ(ref.ValueType(), std::type_index(typeid(velde::SceneObject)));  // declared kind
    // The reference goes in as the base pointer; the declared kind and the object's real type
    // decide later which casts succeed.
    ref.SetValue<velde::Object*>(go);
    EXPECT_EQ(ref.GetValue<velde::SceneObject*>(), go);
    // An empty reference reads as null, but a live object of the wrong type throws, so callers can
    // tell the two apart.
    EXPECT_THROW(ref.GetValue<velde::Component*>(), InvalidCastError);
    EXPECT_THROW(ref.GetValue<int32_t>(), InvalidCastError);
    EXPECT_THROW(ref.SetValue(int32_t{3}), InvalidCastError);

    Variable comp("button", VariableType::Component);
    comp.SetValue<velde::Object*>(button);
    EXPECT_EQ(comp.ValueType(), std::type_index(typeid(TestButton)));  // the object's own type
    EXPECT_EQ(comp.GetValue<velde::Behaviour*>(), button);

    // Destroying the scene object takes its button along, so both variables lose their target: the
    // typed read gives null and the untyped one gives monostate.
    velde::DestroyImmediate(go);
    EXPECT_EQ(ref.GetValue<velde::SceneObject*>(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(comp.GetValue()));
}

TEST_F(VariableTest, TypeOutsideTheEnumIsNotSupported) {
    Variable odd("odd", static_cast<VariableType>(42));
    EXPECT_THROW(odd.GetValue(), NotSupportedError);
    EXPECT_THROW(odd.SetValue(int32_t{1}), NotSupportedError);
    EXPECT_THROW(odd.ValueType(), NotSupportedError);
}

TEST_F(VariableTest, DisposeClearsListenersOfExactControlTypesOnly) {
    // The action is registered on the class for one control type, not on a single variable, so it
    // applies to both component variables below.
    Variable::AddClearAction<TestButton>([](TestButton& b) { b.onClick.clear(); });
    auto* go = velde::SceneObject::Create("ui");
    auto* plain = go->AddComponent<TestButton>();
    auto* fancy = go->AddComponent<FancyButton>();
    plain->onClick.push_back([] {});
    fancy->onClick.push_back([] {});

    std::vector<Variable> vars;
    // The casts give the braced list one element type; without them its type could not be deduced
    // from two different pointer classes.
    for (velde::Object* c : {static_cast<velde::Object*>(plain), static_cast<velde::Object*>(fancy)}) {
        vars.emplace_back("b", VariableType::Component).SetValue(c);
    }
    // An object variable holding the same button is no component variable: untouched.
    Variable asObject("o", VariableType::Object);
    asObject.SetValue<velde::Object*>(plain);
    asObject.Dispose();
    EXPECT_EQ(plain->onClick.size(), 1u);

    for (auto& v : vars) v.Dispose();
    EXPECT_TRUE(plain->onClick.empty());
    // The lookup goes by the exact runtime type, so the action for TestButton does not run for the
    // subclass and its listener stays.
    EXPECT_EQ(fancy->onClick.size(), 1u);
    Variable("empty", VariableType::Component).Dispose();  // no reference: nothing to do
}

TEST_F(VariableTest, ArrayLooksUpTheFirstVariableByExactName) {
    std::vector<Variable> list;
    list.emplace_back("speed", VariableType::Float).SetValue(2.5f);
    list.emplace_back("speed", VariableType::Float).SetValue(9.0f);
    list.emplace_back("Speed", VariableType::Integer).SetValue(int32_t{7});
    VariableArray array(list);

    // Two entries share this name; the search stops at index 0, so 2.5 comes back and 9.0 is
    // reachable by index alone.
    EXPECT_EQ(array.Get<float>("speed"), 2.5f);
    EXPECT_EQ(array.Get<int32_t>("Speed"), 7);
    EXPECT_EQ(array.FindIndex("Speed"), 2);
    EXPECT_EQ(array.FindIndex("SPEED"), -1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(array.Get("missing")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(VariableArray().Get("speed")));
    EXPECT_EQ(array[1].GetValue<float>(), 9.0f);
    const std::vector<Variable>& back = array;
    EXPECT_EQ(back.size(), 3u);
}

}  // namespace
}  // namespace Game::Variables
