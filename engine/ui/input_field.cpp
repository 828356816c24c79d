/*
 * Edits one string of text: typed characters or code-set text pass validation, end up in text_ as
 * UTF-8 and are mirrored to a label, while a child graphic draws the caret or selection. Positions
 * (caret_, anchor_) count decoded characters, not bytes, so edits decode text_, change it and
 * encode it again. Update drives the editing: while focused it first looks for reasons to stop,
 * then feeds the frame's typing through ProcessTypedText, Append and Insert, and last refreshes
 * the caret. Changed must follow each typed edit of text_, since it updates the label and tells
 * the listeners.
 */
#include "engine/ui/input_field.h"

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/device/device.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

namespace velde::ui {

namespace {

// Turns UTF-8 into one char32_t per character. The lead byte gives the number of continuation
// bytes (extra), or -1 if it can't start a character. After a bad sequence only one byte is
// skipped, so decoding picks up again at the next valid lead: E2 82 41 gives two replacement
// characters and then 'A'.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // The bounds test comes before the loop reads s[i + k], so a sequence cut off at the end
        // of the string is never read past it.
        bool ok = extra >= 0 && i + size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {  // a stray or cut byte stands for the replacement character
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

// Appends the UTF-8 bytes of one character, lead byte first, then six bits per continuation byte.
// U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void EncodeOne(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string Encode(const std::u32string& s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) EncodeOne(cp, out);
    return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// Letters beyond ASCII (accented, CJK) count as letters without case.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || c >= 0xC0; }
// Case covers ASCII only, so the Name rules in Validate change 'e' to 'E' at the start of a word
// but leave an accented letter as it was typed.
bool IsLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool IsUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }

// '@' and '.' are left out on purpose of this set's use: Validate gives each of them a rule of its
// own.
constexpr std::u32string_view kEmailSpecialCharacters = U"!#$%&'*+-/=?^_`{|}~";

// Looks at the two neighbours of the insertion point, the characters at pos - 1 and pos. Either
// may be missing at the ends of the text, and an empty text gives false.
bool SpaceOrApostropheAround(const std::u32string& text, int pos) {
    const int n = int(text.size());
    const auto at = [&](int i) { return text[size_t(i)] == U' ' || text[size_t(i)] == U'\''; };
    return (pos > 0 && pos - 1 < n && at(pos - 1)) || (pos >= 0 && pos < n && at(pos));
}

// Draws a field's caret or selection: a copy of the text component's rectangle, behind it.
class CaretGraphic final : public Graphic {
public:
    Ref<InputField> field;

protected:
    // The shapes come in the label's local coordinates and are used unchanged, which works because
    // UpdateCaret gave this object the label's anchors, pivot and size. The corners go bottom
    // left, top left, top right, bottom right.
    void OnPopulateMesh(VertexHelper& vh) override {
        InputField* f = field.get();
        if (!f) return;
        for (const auto& shape : f->caretShapes()) {
            const Rect& r = shape.rect;
            const Color32 c = ToColor32(shape.color * color());
            const UIVertex quad[4] = {{{r.x, r.y, 0}, c, {0, 0}},
                                      {{r.x, r.yMax(), 0}, c, {0, 1}},
                                      {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
                                      {{r.xMax(), r.y, 0}, c, {1, 0}}};
            vh.AddUIVertexQuad(quad);
        }
    }
};

}  // namespace

// Copies the settings, the text and onValidateInput. Focus, caret positions, the caret graphic and
// the listeners of onValueChanged, onEndEdit and onSubmit are not taken over, so a copy starts
// unfocused and makes its own caret object when it first needs one.
InputField::InputField(const InputField& other) :
    Selectable(other), onValidateInput(other.onValidateInput), readOnly(other.readOnly), asteriskChar(other.asteriskChar),
    caretBlinkRate(other.caretBlinkRate), caretWidth(other.caretWidth), selectionColor(other.selectionColor),
    text_(other.text_), character_limit_(other.character_limit_), content_type_(other.content_type_),
    line_type_(other.line_type_), input_type_(other.input_type_), character_validation_(other.character_validation_),
    text_component_(other.text_component_), placeholder_(other.placeholder_) {}

// Compares the stored text after filtering, not the argument: an integer field holding "12" that
// is given "12x" ends up with "12" again and raises no event.
void InputField::SetText(const std::string& text) {
    const std::string before = text_;
    SetTextWithoutNotify(text);
    if (text_ != before) onValueChanged.Invoke(text_);
}

void InputField::SetTextWithoutNotify(const std::string& value) {
    std::u32string in = Decode(value);
    std::erase(in, U'\0');
    if (line_type_ == LineType::SingleLine) std::erase_if(in, [](char32_t c) { return c == U'\n' || c == U'\t'; });
    std::u32string result;
    if (onValidateInput || character_validation_ != CharacterValidation::None) {
        // Validate reads caret_ and anchor_ as the current selection. Moving both to the end keeps
        // a leftover caret at 0 from letting a dash through in mid-text: "1-2" in an integer field
        // becomes "12".
        caret_ = anchor_ = int(in.size());
        // The limit counts incoming characters before validation, so with a limit of 3 an integer
        // field turns "1a234" into "12".
        const size_t count = character_limit_ > 0 ? std::min(size_t(character_limit_), in.size()) : in.size();
        for (size_t i = 0; i < count; ++i) {
            const std::string now = Encode(result);
            const char32_t c = onValidateInput ? onValidateInput(now, int(result.size()), in[i])
                                               : Validate(now, int(result.size()), in[i]);
            if (c != 0) result.push_back(c);
        }
    } else {
        result = character_limit_ > 0 && in.size() > size_t(character_limit_) ? in.substr(0, size_t(character_limit_)) : in;
    }
    text_ = Encode(result);
    const int n = int(result.size());
    // The new text may be shorter than the old one. Both positions must stay within 0..n, because
    // the editing methods use them as string indices without checking.
    caret_ = std::clamp(caret_, 0, n);
    anchor_ = std::clamp(anchor_, 0, n);
    UpdateLabel();
}

// Zero or a negative limit means no limit. Cutting a longer text goes through SetText, so it is
// validated again and onValueChanged is raised.
void InputField::SetCharacterLimit(int limit) {
    character_limit_ = std::max(0, limit);
    const std::u32string t = Decode(text_);
    if (character_limit_ > 0 && t.size() > size_t(character_limit_)) SetText(Encode(t.substr(0, size_t(character_limit_))));
}

// A content type is a preset for the line type, input type and validation. Standard and
// Autocorrected leave the line type alone, and Custom changes none of the three. Text already held
// is not validated again; the label is refreshed because masking may have been switched on or off.
void InputField::SetContentType(ContentType type) {
    content_type_ = type;
    switch (type) {
        case ContentType::Standard:
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::None;
            break;
        case ContentType::Autocorrected:
            input_type_ = InputType::AutoCorrect;
            character_validation_ = CharacterValidation::None;
            break;
        case ContentType::IntegerNumber:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Standard;
            character_validation_ = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Password;
            character_validation_ = CharacterValidation::None;
            break;
        case ContentType::Pin:
            line_type_ = LineType::SingleLine;
            input_type_ = InputType::Password;
            character_validation_ = CharacterValidation::Integer;
            break;
        case ContentType::Custom:
            break;
    }
    UpdateLabel();
}

void InputField::SetLineType(LineType type) {
    if (line_type_ == type) return;
    line_type_ = type;
    // Standard and Autocorrected work with any line type and so remain valid; the other presets
    // fix it, so changing it makes the field Custom.
    if (content_type_ != ContentType::Standard && content_type_ != ContentType::Autocorrected) content_type_ = ContentType::Custom;
}

void InputField::SetInputType(InputType type) {
    if (input_type_ == type) return;
    input_type_ = type;
    content_type_ = ContentType::Custom;
    UpdateLabel();
}

void InputField::SetCharacterValidation(CharacterValidation v) {
    if (character_validation_ == v) return;
    character_validation_ = v;
    content_type_ = ContentType::Custom;
}

void InputField::SetTextComponent(Text* text) {
    text_component_ = text;
    UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* graphic) {
    placeholder_ = graphic;
    UpdateLabel();
}

void InputField::ActivateInputField() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() != sceneObject())
        es->SetSelectedGameObject(sceneObject());
    // Tested only after the selection call, so a focused field that lost the selection takes it
    // back but keeps its caret and selected range.
    if (focused_) return;
    focused_ = true;
    focus_time_ = Time::unscaledTime();
    focus_frame_ = Time::frameCount();
    // The whole text selected, the caret at its end.
    caret_ = int(Decode(text_).size());
    anchor_ = 0;
    UpdateLabel();
    UpdateCaret();
}

// focused_ is cleared before anything else, so a nested call from a listener returns at once and
// onEndEdit is raised once per focus. The selection collapses to the caret.
void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    anchor_ = caret_;
    UpdateLabel();
    UpdateCaret();
    onEndEdit.Invoke(text_);
}

void InputField::Select() {
    Selectable::Select();
    ActivateInputField();
}

// Takes a character index and drops any selection. To select a range, call this first and then
// SetSelectionAnchorPosition, as this call also moves the anchor. The redraw follows in the next
// UpdateCaret.
void InputField::SetCaretPosition(int position) {
    caret_ = std::clamp(position, 0, int(Decode(text_).size()));
    anchor_ = caret_;
}

void InputField::SetSelectionAnchorPosition(int position) { anchor_ = std::clamp(position, 0, int(Decode(text_).size())); }

// caretBlinkRate is in blinks per second, and zero or less gives a steady caret. At a rate of 2
// the period is 0.5 s and the caret shows for the first 0.25 s of it, counted from the moment of
// focus, so it is visible at once.
bool InputField::caretVisible() const {
    if (!focused_) return false;
    if (caretBlinkRate <= 0) return true;
    const double period = 1.0 / caretBlinkRate;
    return std::fmod(Time::unscaledTime() - focus_time_, period) < period * 0.5;
}

// Finds where the label's first line lies in its rectangle. It measures the label's text, not
// text_, so a password is measured by its mask. stops gets one more entry than there are
// characters, starting with 0. Returns false without a label, font or RectTransform.
bool InputField::MeasureLine(LineStops& out) const {
    Text* label = text_component_.get();
    Font* font = label ? label->activeFont() : nullptr;
    RectTransform* rt = label ? label->GetComponent<RectTransform>() : nullptr;
    if (!font || !rt) return false;
    std::u32string shown = Decode(label->text());
    if (const size_t nl = shown.find(U'\n'); nl != std::u32string::npos) shown.resize(nl);
    // Where each character boundary falls along the line.
    out.stops.assign(1, 0.0f);
    std::vector<uint32_t> cps;
    for (char32_t c : shown) {
        cps.push_back(c);
        float w = 0;
        // Each prefix is shaped anew, and its width is the furthest right edge of its glyphs, so a
        // boundary reflects how the characters shape together. The cost grows faster than the
        // line's length.
        for (const auto& g : font->Shape(cps, std::vector<int>(cps.size(), -1), label->fontSize())) w = std::max(w, g.x + g.advance);
        out.stops.push_back(w);
    }
    const Rect r = rt->rect();
    const int a = int(label->alignment());
    // The alignment value is read as a 3 by 3 grid: 4 is the middle column and middle row. With
    // r.x = -100, a width of 200 and a total of 80, the line then starts at x = -40.
    const int column = a % 3, row = a / 3;
    out.height = font->Metrics(label->fontSize()).height * label->lineSpacing();
    const float total = out.stops.back();
    out.x0 = column == 0 ? r.x : column == 1 ? r.x + (r.width - total) * 0.5f : r.xMax() - total;
    out.top = row == 0 ? r.yMax() : row == 1 ? r.y + (r.height + out.height) * 0.5f : r.y + out.height;
    return true;
}

std::vector<InputField::CaretShape> InputField::caretShapes() const {
    std::vector<CaretShape> out;
    LineStops line;
    if (!focused_ || !MeasureLine(line)) return out;
    // Clamped because only the first line has stops: a caret further down in a multi-line text is
    // drawn at the end of that line.
    const auto at = [&](int i) { return line.x0 + line.stops[size_t(std::clamp(i, 0, int(line.stops.size()) - 1))]; };
    const float bottom = line.top - line.height;
    // A selection replaces the caret and does not blink. Its ends are sorted, since the anchor may
    // lie on either side of the caret.
    if (hasSelection()) {
        const float from = at(std::min(caret_, anchor_)), to = at(std::max(caret_, anchor_));
        out.push_back({Rect{from, bottom, to - from, line.height}, selectionColor});
    } else if (caretVisible()) {
        out.push_back({Rect{at(caret_), bottom, float(std::max(caretWidth, 1)), line.height}, text_component_->color()});
    }
    return out;
}

// Returns the present caret_ when the point can't be placed, so a failed lookup moves nothing.
// With stops at 0, 10 and 20, a point 14 along the line gives 1; on a tie the earlier boundary
// wins.
int InputField::CaretIndexAt(glm::vec2 screenPoint, const Camera* camera) const {
    LineStops line;
    Text* label = text_component_.get();
    if (!MeasureLine(line)) return caret_;
    glm::vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*label->GetComponent<RectTransform>(), screenPoint, camera,
                                                                  local))
        return caret_;
    // The nearest boundary; a multi-line text is placed on its first line.
    int best = 0;
    for (size_t i = 1; i < line.stops.size(); ++i)
        if (std::abs(line.x0 + line.stops[i] - local.x) < std::abs(line.x0 + line.stops[size_t(best)] - local.x)) best = int(i);
    return best;
}

// Hides the caret object when the field has no focus or label; otherwise creates it once and
// reuses it. The cast relies on caret_graphic_ being set only below, to a CaretGraphic.
void InputField::UpdateCaret() {
    Text* label = text_component_.get();
    auto* caret = static_cast<CaretGraphic*>(caret_graphic_.get());
    if (!focused_ || !label) {
        if (caret && caret->enabled()) caret->SetEnabled(false);
        return;
    }
    if (!caret) {
        // Behind the text, over exactly its rectangle.
        Transform* parent = label->transform()->parent();
        SceneObject* o = SceneObject::Create("Caret", parent ? parent : transform());
        o->SetLayer(label->sceneObject()->layer());
        o->transform()->SetSiblingIndex(label->transform()->GetSiblingIndex());
        RectTransform* from = label->GetComponent<RectTransform>();
        RectTransform* to = EnsureRectTransform(*o);
        if (from) {
            to->SetAnchorMin(from->anchorMin());
            to->SetAnchorMax(from->anchorMax());
            to->SetPivot(from->pivot());
            to->SetSizeDelta(from->sizeDelta());
            to->SetAnchoredPosition(from->anchoredPosition());
        }
        caret = o->AddComponent<CaretGraphic>();
        // The caret covers the whole label, so it must not take the presses meant for the field.
        caret->raycastTarget = false;
        caret->field = this;
        caret_graphic_ = caret;
    }
    if (!caret->enabled()) caret->SetEnabled(true);
    const bool shown = caretVisible();
    // The mesh is rebuilt when the blink state or a position changes, not in every focused frame.
    // Text changes that leave both alone are covered by UpdateLabel, which marks the caret dirty
    // itself.
    if (shown != caret_shown_ || caret_ != caret_shown_at_ || anchor_ != anchor_shown_at_) {
        caret_shown_ = shown;
        caret_shown_at_ = caret_;
        anchor_shown_at_ = anchor_;
        caret->SetVerticesDirty();
    }
}

// Returns the character to insert, possibly with its case changed, or 0 to refuse it. While the
// component is inactive or disabled everything passes unchanged. The text passed in still contains
// the selection that typing will replace, hence the checks on caret_ and anchor_.
char32_t InputField::Validate(const std::string& textUtf8, int pos, char32_t ch) const {
    if (character_validation_ == CharacterValidation::None || !isActiveAndEnabled()) return ch;
    const std::u32string text = Decode(textUtf8);
    const int n = int(text.size());
    switch (character_validation_) {
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            // Nothing may go in front of a leading dash: '3' at position 0 of "-5" is refused,
            // unless the dash is selected and about to be replaced.
            const bool cursorBeforeDash = pos == 0 && n > 0 && text[0] == U'-';
            const bool dashInSelection = n > 0 && text[0] == U'-' && ((caret_ == 0 && anchor_ > 0) || (anchor_ == 0 && caret_ > 0));
            // A selection that touches the start leaves the insertion point at 0 once deleted.
            // With "12" selected in "123" and the caret at 2, a typed '-' is therefore accepted
            // and gives "-3".
            const bool selectionAtStart = caret_ == 0 || anchor_ == 0;
            if (!cursorBeforeDash || dashInSelection) {
                if (IsDigit(ch)) return ch;
                if (ch == U'-' && (pos == 0 || selectionAtStart)) return ch;
                if ((ch == U'.' || ch == U',') && character_validation_ == CharacterValidation::Decimal &&
                    text.find_first_of(U".,") == std::u32string::npos)
                    return ch;
            }
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
        // Set character by character, "mary ann" becomes "Mary Ann" and "mcDonald" becomes
        // "Mcdonald", while "o'Brien" becomes "O'Brien", because a capital after an apostrophe is
        // kept. One apostrophe is allowed in the whole text, and a space can't come first or next
        // to another space or an apostrophe.
        case CharacterValidation::Name:
            if (IsLetter(ch)) {
                // A word starts in upper case and goes on in lower case.
                if (IsLower(ch) && (pos == 0 || (pos - 1 < n && text[size_t(pos - 1)] == U' '))) return ch - U'a' + U'A';
                if (IsUpper(ch) && pos > 0 && pos - 1 < n && text[size_t(pos - 1)] != U' ' && text[size_t(pos - 1)] != U'\'')
                    return ch - U'A' + U'a';
                return ch;
            }
            if (ch == U'\'' && text.find(U'\'') == std::u32string::npos && !SpaceOrApostropheAround(text, pos)) return ch;
            if (ch == U' ' && pos != 0 && !SpaceOrApostropheAround(text, pos)) return ch;
            return 0;
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
            if (ch == U'@' && text.find(U'@') == std::u32string::npos) return ch;
            if (kEmailSpecialCharacters.find(ch) != std::u32string_view::npos) return ch;
            if (ch == U'.') {
                const char32_t last = n > 0 ? text[size_t(std::clamp(pos, 0, n - 1))] : U' ';
                const char32_t next = n > 0 ? text[size_t(std::clamp(pos + 1, 0, n - 1))] : U'\n';
                if (last != U'.' && next != U'.') return ch;
            }
            return 0;
        }
        case CharacterValidation::None:
            break;
    }
    return ch;
}

// Also drops the validation callback, after which typed and set text falls back to the built-in
// validation.
void InputField::ClearListeners() {
    onValueChanged.RemoveAllListeners();
    onEndEdit.RemoveAllListeners();
    onSubmit.RemoveAllListeners();
    onValidateInput = nullptr;
}

// Changes text_ without updating the label or raising an event, so callers must follow with
// Changed. With the caret at 4 and the anchor at 1, "hello" becomes "ho" and both positions end at
// 1.
void InputField::DeleteSelection() {
    if (!hasSelection()) return;
    std::u32string t = Decode(text_);
    const int lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
    t.erase(size_t(lo), size_t(hi - lo));
    text_ = Encode(t);
    caret_ = anchor_ = lo;
}

void InputField::Backspace() {
    if (readOnly) return;
    if (hasSelection()) {
        DeleteSelection();
        Changed();
        return;
    }
    if (caret_ <= 0) return;
    std::u32string t = Decode(text_);
    t.erase(size_t(caret_ - 1), 1);
    text_ = Encode(t);
    caret_ = anchor_ = caret_ - 1;
    Changed();
}

// A custom callback replaces the built-in validation and does not add to it. Both may swap the
// character for another, and 0 refuses it before the selection is touched.
void InputField::Append(char32_t ch) {
    if (readOnly) return;
    if (onValidateInput) ch = onValidateInput(text_, caret_, ch);
    else if (character_validation_ != CharacterValidation::None) ch = Validate(text_, caret_, ch);
    if (ch == 0) return;
    Insert(ch);
}

void InputField::Insert(char32_t ch) {
    const bool hadSelection = hasSelection();
    DeleteSelection();
    std::u32string t = Decode(text_);
    // Checked after the selection is gone, so a full field can still be overtyped: with a limit of
    // 3, 'x' over the "b" of "abc" gives "axc". If there is still no room, the deletion alone has
    // to be reported.
    if (character_limit_ > 0 && t.size() >= size_t(character_limit_)) {
        if (hadSelection) Changed();
        return;
    }
    t.insert(size_t(caret_), 1, ch);
    text_ = Encode(t);
    caret_ = anchor_ = caret_ + 1;
    Changed();
}

// The label comes first, so listeners find it already showing the new text.
void InputField::Changed() {
    UpdateLabel();
    onValueChanged.Invoke(text_);
}

void InputField::ProcessTypedText(const std::string& typed) {
    if (!focused_ || typed.empty()) return;
    for (char32_t ch : Decode(typed)) {
        // Checked for each character because a listener or a submit can end the editing midway;
        // the rest of the string is then dropped.
        if (!focused_) return;
        if (ch == U'\b') {
            Backspace();
        } else if (ch == U'\n' || ch == U'\r') {
            if (line_type_ == LineType::MultiLineNewline) {
                Append(U'\n');
            } else {
                // onSubmit comes before onEndEdit, which DeactivateInputField raises. The
                // selection is cleared only if this field still has it, since a listener may have
                // selected something else.
                onSubmit.Invoke(text_);
                if (EventSystem* es = EventSystem::current(); es && es->currentSelectedGameObject() == sceneObject())
                    es->SetSelectedGameObject(nullptr);
                DeactivateInputField();
            }
        } else if (ch == U'\t' && line_type_ == LineType::SingleLine) {
            continue;
        } else if (ch >= 0x20 || ch == U'\t') {
            Append(ch);
        }
    }
}

void InputField::UpdateLabel() {
    if (Graphic* caret = caret_graphic_.get()) caret->SetVerticesDirty();
    if (Text* label = text_component_.get()) {
        if (input_type_ == InputType::Password) {
            // One mask character per decoded character, not per byte, so that caret indices into
            // text_ also fit the masked label.
            label->SetText(Encode(std::u32string(Decode(text_).size(), asteriskChar)));
        } else {
            label->SetText(text_);
        }
    }
    if (Graphic* p = placeholder_.get()) p->SetEnabled(text_.empty());
}

// True if a press that began this frame missed the field. A pointer without data, or one that hit
// no object, counts as a miss, and one miss is enough even if another finger is inside. The mouse,
// id -1, is considered only when there are no touches.
bool InputField::PressedOutside() const {
    EventSystem* es = EventSystem::current();
    if (!es) return false;
    std::vector<int> pressed;
    for (const Touch& t : Device::touches())
        if (t.phase == TouchPhase::Began) pressed.push_back(t.fingerId);
    if (Device::touches().empty() && Device::GetMouseButtonDown(0)) pressed.push_back(-1);
    for (int id : pressed) {
        const PointerEventData* e = es->GetPointerData(id);
        SceneObject* over = e ? e->rawPointerPress.get() : nullptr;
        const bool inside = over && over->transform()->IsChildOf(transform());
        if (!inside) return true;
    }
    return false;
}

void InputField::OnPointerDown(PointerEventData& e) {
    if (e.button != InputButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
    // Read before the calls below can give the focus. The press that focuses the field therefore
    // leaves the whole text selected, and only a later one places the caret.
    const bool wasFocused = focused_;
    Selectable::OnPointerDown(e);
    ActivateInputField();
    // A press in a field being edited puts the caret there.
    if (wasFocused && text_component_.get()) SetCaretPosition(CaretIndexAt(e.position, e.pressEventCamera()));
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    ActivateInputField();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    if (text_component_.get()) UpdateLabel();
}

void InputField::OnDisable() {
    // Ends the editing before the base class shuts down, so disabling a focused field still raises
    // onEndEdit.
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::Update() {
    Selectable::Update();
    if (!focused_) return;
    EventSystem* es = EventSystem::current();
    // Focus depends on being the event system's selected object: when something else is selected,
    // or there is no event system, the editing ends here and that frame's typing is not applied.
    if (!es || es->currentSelectedGameObject() != sceneObject()) {
        DeactivateInputField();
        return;
    }
    if (PressedOutside()) {
        es->SetSelectedGameObject(nullptr);
        DeactivateInputField();
        return;
    }
    // The frame that gave the focus keeps its typing for the field that had it.
    if (focus_frame_ != Time::frameCount()) ProcessTypedText(Device::inputString());
    // Runs after the typing so the caret shows its new place in the same frame; if the typing
    // ended the focus, this call keeps it hidden.
    UpdateCaret();
}

}  // namespace velde::ui
