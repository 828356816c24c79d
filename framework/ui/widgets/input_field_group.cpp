/*
 * Spreads the group's settings over its boxes and moves the focus along as they fill. Awake
 * subscribes to each box with this object as the key, OnBoxChanged passes the focus on, and
 * Dispose removes the subscriptions by the same key before dropping the list.
 */
#include "framework/ui/widgets/input_field_group.h"

namespace {

// Characters, not bytes: the limit counts characters.
size_t CharacterCount(const std::string& text) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // adds 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void InputFieldGroup::Awake() {
    for (size_t i = 0; i < inputFields.size(); ++i) {
        velde::ui::InputField* box = inputFields[i].get();
        if (!box) continue;
        box->SetCharacterLimit(characterLimit);
        box->onValidateInput = onValidateInput;
        box->SetContentType(velde::ui::InputField::ContentType(contentType));
        // The index is captured, so the order of inputFields must stay fixed after this.
        box->onValueChanged.AddListener([this, i](const std::string& text) { OnBoxChanged(i, text); }, this);
    }
}

void InputFieldGroup::Start() {
    if (!inputFields.empty() && inputFields.front()) Focus(*inputFields.front());
}

void InputFieldGroup::Focus(velde::ui::InputField& box) {
    box.ActivateInputField();
    box.Select();
}

void InputFieldGroup::OnBoxChanged(size_t index, const std::string& text) {
    if (int(CharacterCount(text)) != characterLimit) return;
    if (index + 1 < inputFields.size() && inputFields[index + 1]) Focus(*inputFields[index + 1]);
}

std::string InputFieldGroup::text() const {
    std::string out;
    for (const auto& box : inputFields)
        if (box) out += box->text();
    return out;
}

void InputFieldGroup::Dispose() {
    for (auto& box : inputFields)
        if (box) box->onValueChanged.RemoveListener(this);
    inputFields.clear();
    onValidateInput = nullptr;
}
