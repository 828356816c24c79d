// Input fields: focus from a press (and its loss), typed text taken from the device, the
// character limit, each content type's validation, a custom validator, backspace and submit,
// and typing replayed from the text entries of an --input timeline.
#include "tests/engine/ui/controls_fixture.h"

#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/replay_fixture.h"

#include <gmock/gmock.h>

namespace velde::test {
namespace {

using ::testing::ElementsAre;
using IF = ui::InputField;

class InputFieldTest : public ControlsTest {
protected:
    IF* MakeField(const std::string& name, float x, float y) {
        auto* f = Make<IF>(name, root(), x, y, 150, 40);
        SceneObject* label = SceneObject::Create(name + "Text", f->transform());
        ui::EnsureRectTransform(*label);
        auto* text = label->AddComponent<ui::Text>();
        text->raycastTarget = false;
        f->SetTextComponent(text);
        f->onValueChanged.AddListener([this, name](const std::string& t) { log_.push_back(name + ":changed:" + t); });
        f->onEndEdit.AddListener([this, name](const std::string& t) { log_.push_back(name + ":end:" + t); });
        f->onSubmit.AddListener([this, name](const std::string& t) { log_.push_back(name + ":submit:" + t); });
        return f;
    }
    // Typing during the next frame.
    void Type(const std::string& text) {
        Device::AddInputString(text);
        Frame({});
    }
};

TEST_F(InputFieldTest, APressFocusesTheFieldWhichThenTakesTheTypedText) {
    IF* f = MakeField("A", 20, 20);
    Type("lost");  // not focused yet
    EXPECT_EQ(f->text(), "");
    Tap({50, 40});
    EXPECT_TRUE(f->isFocused());
    EXPECT_EQ(system_->currentSelectedGameObject(), f->sceneObject());
    Type("hi");
    Type("!\b\bo");
    EXPECT_EQ(f->text(), "ho");
    EXPECT_EQ(f->textComponent()->text(), "ho");
    EXPECT_EQ(f->caretPosition(), 2);
    EXPECT_THAT(log_, ElementsAre("A:changed:h", "A:changed:hi", "A:changed:hi!", "A:changed:hi", "A:changed:h",
                                  "A:changed:ho"));
    log_.clear();
    Type("\n");  // a single line field submits and lets go
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(system_->currentSelectedGameObject(), nullptr);
    EXPECT_THAT(log_, ElementsAre("A:submit:ho", "A:end:ho"));
    Type("x");
    EXPECT_EQ(f->text(), "ho");
}

TEST_F(InputFieldTest, FocusSelectsTheWholeTextAndMovesAwayOnAPressElsewhere) {
    IF* a = MakeField("A", 20, 20);
    IF* b = MakeField("B", 200, 20);
    a->SetTextWithoutNotify("old");
    Tap({50, 40});
    EXPECT_EQ(a->selectionAnchorPosition(), 0);
    EXPECT_EQ(a->caretPosition(), 3);
    Type("n");  // replaces the selection
    EXPECT_EQ(a->text(), "n");
    Tap({250, 40});  // the other field
    EXPECT_FALSE(a->isFocused());
    EXPECT_TRUE(b->isFocused());
    Tap({300, 250});  // nothing there
    EXPECT_FALSE(b->isFocused());
    EXPECT_THAT(log_, ElementsAre("A:changed:n", "A:end:n", "B:end:"));
}

TEST_F(InputFieldTest, TheCharacterLimitCountsCharactersAndCutsTextSetFromCode) {
    IF* f = MakeField("A", 20, 20);
    f->SetCharacterLimit(4);
    f->ActivateInputField();
    Frame({});
    Type("ab中文xy");
    EXPECT_EQ(f->text(), "ab中文");
    EXPECT_EQ(log_.size(), 4u);
    Type("\bz");
    EXPECT_EQ(f->text(), "ab中z");
    f->SetText("123456");
    EXPECT_EQ(f->text(), "1234");
    f->SetCharacterLimit(2);
    EXPECT_EQ(f->text(), "12");
}

TEST_F(InputFieldTest, EachContentTypeLetsInItsOwnCharacters) {
    struct Case {
        IF::ContentType type;
        const char* typed;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {IF::ContentType::Standard, "a b-1.", "a b-1.", "a b-1."},
        {IF::ContentType::IntegerNumber, "-12-3a.4", "-1234", "-1234"},
        {IF::ContentType::DecimalNumber, "1.2.3,4", "1.234", "1.234"},
        {IF::ContentType::Alphanumeric, "ab c_9\xc3\xa9Z", "abc9Z", "abc9Z"},
        {IF::ContentType::Name, "john o'neil  xAVIER", "John O'neil Xavier", "John O'neil Xavier"},
        {IF::ContentType::EmailAddress, "a..b@@c.d e", "a.b@c.de", "a.b@c.de"},
        {IF::ContentType::Password, "s3cr t", "s3cr t", "******"},
        {IF::ContentType::Pin, "12ab3", "123", "***"},
    };
    IF* f = MakeField("A", 20, 20);
    for (const Case& c : cases) {
        f->SetTextWithoutNotify("");
        f->SetContentType(c.type);
        f->ActivateInputField();
        Frame({});
        Type(c.typed);
        EXPECT_EQ(f->text(), c.text) << c.typed;
        EXPECT_EQ(f->textComponent()->text(), c.shown) << c.typed;
        f->DeactivateInputField();
    }
    // The number of each type as stored in content (alphanumeric is 4).
    EXPECT_EQ(static_cast<int>(IF::ContentType::Alphanumeric), 4);
    EXPECT_EQ(static_cast<int>(IF::ContentType::Pin), 8);
    // Setting the text runs the same validation.
    f->SetContentType(IF::ContentType::IntegerNumber);
    f->SetText("4x2");
    EXPECT_EQ(f->text(), "42");
}

TEST_F(InputFieldTest, AValidatorDecidesInsteadOfTheContentTypeUntilItIsCleared) {
    IF* f = MakeField("A", 20, 20);
    f->SetContentType(IF::ContentType::IntegerNumber);
    std::vector<int> positions;
    f->onValidateInput = [&](const std::string&, int index, char32_t c) -> char32_t {
        positions.push_back(index);
        if (c == U'!') return 0;
        return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
    };
    f->ActivateInputField();
    Frame({});
    Type("ab!c");
    EXPECT_EQ(f->text(), "ABC");
    EXPECT_THAT(positions, ElementsAre(0, 1, 2, 2));
    f->ClearListeners();
    EXPECT_FALSE(f->onValidateInput);
    log_.clear();
    Type("d7");  // the content type again, and no listeners
    EXPECT_EQ(f->text(), "ABC7");
    EXPECT_TRUE(log_.empty());
}

TEST_F(InputFieldTest, AMultiLineFieldBreaksLinesAndAReadOnlyOneTakesNothing) {
    IF* f = MakeField("A", 20, 20);
    f->SetLineType(IF::LineType::MultiLineNewline);
    f->ActivateInputField();
    Frame({});
    Type("a\nb");
    EXPECT_EQ(f->text(), "a\nb");
    EXPECT_TRUE(f->isFocused());
    f->readOnly = true;
    Type("c\b");
    EXPECT_EQ(f->text(), "a\nb");
    // Back to a single line: line breaks are dropped from text set from code.
    f->SetLineType(IF::LineType::SingleLine);
    f->SetText("x\ny");
    EXPECT_EQ(f->text(), "xy");
}

TEST_F(InputFieldTest, AFocusedFieldDrawsItsSelectionThenABlinkingCaretBehindTheText) {
    IF* f = MakeField("A", 20, 20);
    f->SetTextWithoutNotify("abc");
    EXPECT_TRUE(f->caretShapes().empty());
    Tap({50, 40});
    // The whole text selected: one rectangle over it, in the selection colour.
    auto shapes = f->caretShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].color, f->selectionColor);
    const float all = shapes[0].rect.width;
    EXPECT_GT(all, 0);
    ui::Graphic* caret = f->caretGraphic();
    ASSERT_NE(caret, nullptr);
    EXPECT_LT(caret->transform()->GetSiblingIndex(), f->textComponent()->transform()->GetSiblingIndex());
    EXPECT_FALSE(caret->mesh().vertices.empty());

    f->SetCaretPosition(1);  // between a and b: a caret, left of the text's end
    Frame({});
    shapes = f->caretShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].rect.width, 1);
    EXPECT_GT(shapes[0].rect.x, f->textComponent()->rectTransform()->rect().x);
    EXPECT_LT(shapes[0].rect.x, f->textComponent()->rectTransform()->rect().x + all);
    // It blinks: hidden for the second half of each 1 / 0.85 s.
    Frames(40);  // 0.67 s
    EXPECT_TRUE(f->caretShapes().empty());
    EXPECT_TRUE(caret->mesh().vertices.empty());
    Frames(30);  // 1.17 s
    EXPECT_EQ(f->caretShapes().size(), 1u);

    // A press in the focused field moves the caret to the nearest boundary (the label is
    // centred on the field at x 95).
    f->SetCaretPosition(2);
    const float second = 95 + f->caretShapes().at(0).rect.x;
    f->SetCaretPosition(0);
    Tap({second + 1, 40});
    EXPECT_EQ(f->caretPosition(), 2);
    EXPECT_FALSE(f->hasSelection());
    Type("X");
    EXPECT_EQ(f->text(), "abXc");

    Tap({300, 250});
    EXPECT_TRUE(f->caretShapes().empty());
    EXPECT_FALSE(caret->enabled());
}

// Typing replayed through the host, as `velde run --input FILE` does.
class TypedTimelineTest : public InputReplayFixture {
protected:
    int Run(const std::string& timeline) {
        return Replay(timeline, [this](Transform* canvas) {
            SceneObject* o = MakeElement("Field", canvas, 20, 20, 150, 40)->sceneObject();
            o->AddComponent<ui::Image>();
            auto* f = o->AddComponent<IF>();
            f->SetContentType(IF::ContentType::Alphanumeric);
            f->onValueChanged.AddListener([this](const std::string& t) { log_.push_back("changed:" + t); });
            f->onEndEdit.AddListener([this](const std::string& t) { log_.push_back("end:" + t); });
        });
    }
};

TEST_F(TypedTimelineTest, TextEntriesAreTypedIntoTheFocusedField) {
    ASSERT_EQ(Run(R"([{"frame": 1, "touches": [{"fingerId": 0, "position": [50, 40], "phase": "Began"}]},
                      {"frame": 2, "touches": [{"fingerId": 0, "position": [50, 40], "phase": "Ended"}]},
                      {"frame": 3, "text": "a-b"},
                      {"frame": 5, "text": "\bc\n"}])"),
              0);
    EXPECT_THAT(log_, ElementsAre("changed:a", "changed:ab", "changed:a", "changed:ac", "end:ac"));
}

TEST_F(TypedTimelineTest, ATextThatIsNotAStringFailsTheRun) {
    EXPECT_EQ(Run(R"([{"frame": 1, "text": 5}])"), 1);
    ASSERT_FALSE(capture_.entries().empty());
    EXPECT_NE(capture_.entries().front().message.find("text that is not a string"), std::string::npos);
}

}  // namespace
}  // namespace velde::test
