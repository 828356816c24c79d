#pragma once
// InputFieldGroup: one code typed across several input boxes. Every box takes the group's
// character limit, validator and content type; a box that fills up hands the focus to the
// next one, and the first box has the focus when the group starts. Its text is all the
// boxes' texts in order.

#include "engine/core/behaviour.h"
#include "engine/ui/input_field.h"

#include <string>
#include <vector>

class InputFieldGroup : public velde::Behaviour {
public:
    int characterLimit = 1;
    velde::ui::InputField::OnValidateInput onValidateInput;
    int contentType = 4;  // Alphanumeric
    std::vector<velde::Ref<velde::ui::InputField>> inputFields;

    void Awake() override;
    void Start() override;

    // Every box's text, in order.
    std::string text() const;
    // Writing the text does nothing.
    void SetText(const std::string&) {}
    // Stops listening to the boxes and forgets them.
    void Dispose();

private:
    static void Focus(velde::ui::InputField& box);
    void OnBoxChanged(size_t index, const std::string& text);
};
