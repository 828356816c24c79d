#pragma once
// InputField: a line (or lines) of text typed by the player into a Text.
//
// Pressing the field selects and focuses it (a press in a field already focused moves the
// caret to the nearest character boundary); it loses the focus when another object is
// selected, when a pointer is pressed outside it, or on DeactivateInputField. On focus the
// whole text is selected. While focused it takes the frame's typed text from the device
// (Device::inputString: the window's text input, or the "text" entries of `velde run
// --input`): "\b" deletes the selection or the character before the caret, "\n" (or "\r")
// submits a single line field (onSubmit, then it loses the focus) and breaks the line of a
// multi-line one, every other character replaces the selection and is inserted at the caret.
// A character is first given to onValidateInput when set, else checked by the content type's
// validation; a zero result drops it. A field already at characterLimit characters (counted
// as characters, not bytes; 0 is no limit) takes no more. Each change raises onValueChanged;
// losing the focus raises onEndEdit with the text. Positions (caret, selection) count
// characters.
//
// Content types set the validation, line type and input type as follows (numbers as stored):
//   0 Standard, 1 Autocorrected: no validation; 2 IntegerNumber: an optional leading '-' and
//   digits; 3 DecimalNumber: the same and one '.' or ','; 4 Alphanumeric: ASCII letters and
//   digits; 5 Name: letters, apostrophes and single spaces, each word capitalised; 6
//   EmailAddress: letters, digits, one '@' and the address punctuation, no two dots in a row;
//   7 Password: no validation, shown as asterisks; 8 Pin: integer digits shown as asterisks;
//   9 Custom: the validation, line type and input type as set.
// Every content type but Standard, Autocorrected and Custom keeps to a single line.

#include "engine/core/enum_description.h"
#include "engine/device/device.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

#include <functional>
#include <string>
#include <vector>

namespace velde::ui {

class Text;

class InputField : public Selectable, public IPointerClickHandler {
public:
    enum class ContentType { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };
    enum class InputType { Standard, AutoCorrect, Password };
    enum class CharacterValidation { None, Integer, Decimal, Alphanumeric, Name, EmailAddress };
    // (text, position of the new character, the character) -> the character to insert, 0 for none.
    using OnValidateInput = std::function<char32_t(const std::string& text, int charIndex, char32_t addedChar)>;

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;
    OnValidateInput onValidateInput;

    const std::string& text() const { return text_; }
    // Validates each character (content type), cuts to the limit, shows it and raises
    // onValueChanged when it changed.
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text);
    int characterLimit() const { return character_limit_; }
    // A smaller limit cuts the text.
    void SetCharacterLimit(int limit);
    ContentType contentType() const { return content_type_; }
    void SetContentType(ContentType type);
    LineType lineType() const { return line_type_; }
    void SetLineType(LineType type);
    InputType inputType() const { return input_type_; }
    void SetInputType(InputType type);
    CharacterValidation characterValidation() const { return character_validation_; }
    void SetCharacterValidation(CharacterValidation v);
    bool readOnly = false;
    char32_t asteriskChar = U'*';
    float caretBlinkRate = 0.85f;
    int caretWidth = 1;
    Color selectionColor{0.65882355f, 0.80784315f, 1.0f, 0.7529412f};

    Text* textComponent() const { return text_component_.get(); }
    void SetTextComponent(Text* text);
    Graphic* placeholder() const { return placeholder_.get(); }
    void SetPlaceholder(Graphic* graphic);

    bool isFocused() const { return focused_; }
    bool multiLine() const { return line_type_ != LineType::SingleLine; }
    // Focuses the field (selecting it in the event system) with the whole text selected.
    void ActivateInputField();
    // Drops the focus, raising onEndEdit.
    void DeactivateInputField();
    void Select() override;

    int caretPosition() const { return caret_; }
    void SetCaretPosition(int position);
    int selectionAnchorPosition() const { return anchor_; }
    void SetSelectionAnchorPosition(int position);
    int selectionFocusPosition() const { return caret_; }
    void SetSelectionFocusPosition(int position) { SetCaretPosition(position); }
    bool hasSelection() const { return anchor_ != caret_; }
    // Whether the caret is drawn now (it blinks while focused).
    bool caretVisible() const;
    // What a focused field draws behind its text, in the text component's own space: the
    // selection's rectangle in selectionColor, or else the caret (caretWidth wide, one line
    // high) in the text's colour while it blinks on. A single line is measured (the first);
    // empty when not focused or without a text component.
    struct CaretShape {
        Rect rect;
        Color color{1.0f};
    };
    std::vector<CaretShape> caretShapes() const;
    // The graphic drawing them ("Caret", made behind the text component once focused).
    Graphic* caretGraphic() const { return caret_graphic_.get(); }

    // Takes typed text as if it came from the device this frame (what Update does with it).
    void ProcessTypedText(const std::string& typed);
    // The character the content type's validation lets in at pos of text, 0 when none.
    char32_t Validate(const std::string& text, int pos, char32_t ch) const;
    // Removes every listener and the validator.
    void ClearListeners();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    InputField() = default;
    InputField(const InputField& other);

private:
    void Append(char32_t ch);
    void Insert(char32_t ch);
    void DeleteSelection();
    void Backspace();
    void Changed();
    void UpdateLabel();
    void UpdateCaret();
    bool PressedOutside() const;
    // The first line of the text component as drawn: where it starts, its top and height, and
    // the x of each character boundary from its start.
    struct LineStops {
        float x0 = 0, top = 0, height = 0;
        std::vector<float> stops;
    };
    bool MeasureLine(LineStops& out) const;
    // The character boundary nearest a screen point.
    int CaretIndexAt(glm::vec2 screenPoint, const Camera* camera) const;

    std::string text_;
    int character_limit_ = 0;
    ContentType content_type_ = ContentType::Standard;
    LineType line_type_ = LineType::SingleLine;
    InputType input_type_ = InputType::Standard;
    CharacterValidation character_validation_ = CharacterValidation::None;
    Ref<Text> text_component_;
    Ref<Graphic> placeholder_;
    bool focused_ = false;
    int caret_ = 0;
    int anchor_ = 0;
    double focus_time_ = 0;
    int focus_frame_ = -1;
    Ref<Graphic> caret_graphic_;
    bool caret_shown_ = false;
    int caret_shown_at_ = -1, anchor_shown_at_ = -1;
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::InputField::ContentType> {
    using E = velde::ui::InputField::ContentType;
    static constexpr EnumEntry<E> entries[] = {
        {E::Standard, "Standard"},         {E::Autocorrected, "Autocorrected"}, {E::IntegerNumber, "IntegerNumber"},
        {E::DecimalNumber, "DecimalNumber"}, {E::Alphanumeric, "Alphanumeric"}, {E::Name, "Name"},
        {E::EmailAddress, "EmailAddress"}, {E::Password, "Password"},           {E::Pin, "Pin"},
        {E::Custom, "Custom"}};
};
template <>
struct velde::EnumDescription<velde::ui::InputField::LineType> {
    using E = velde::ui::InputField::LineType;
    static constexpr EnumEntry<E> entries[] = {
        {E::SingleLine, "SingleLine"}, {E::MultiLineSubmit, "MultiLineSubmit"}, {E::MultiLineNewline, "MultiLineNewline"}};
};
template <>
struct velde::EnumDescription<velde::ui::InputField::InputType> {
    using E = velde::ui::InputField::InputType;
    static constexpr EnumEntry<E> entries[] = {{E::Standard, "Standard"}, {E::AutoCorrect, "AutoCorrect"}, {E::Password, "Password"}};
};
template <>
struct velde::EnumDescription<velde::ui::InputField::CharacterValidation> {
    using E = velde::ui::InputField::CharacterValidation;
    static constexpr EnumEntry<E> entries[] = {{E::None, "None"},       {E::Integer, "Integer"}, {E::Decimal, "Decimal"},
                                               {E::Alphanumeric, "Alphanumeric"}, {E::Name, "Name"}, {E::EmailAddress, "EmailAddress"}};
};
