#pragma once
// Dropdown: a button showing the chosen option that opens a list of all options.
//
// The template is an inactive element (usually a child) holding, somewhere below it, one item:
// a Toggle with an itemText (and optionally an itemImage) under it. Show() copies the
// template as "Dropdown List" under the drop-down list, copies the item once per option below
// the first (each item under the previous one, the item's height apart; the item's parent is
// sized to hold them), turns on the item of the current value, and puts a full-canvas
// "Blocker" behind the list. Choosing an item sets the value and hides the list; so does a
// click on the blocker, without a change. The caption shows the chosen option's text and image.

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

#include <string>
#include <vector>

namespace velde {
class Sprite;
}

namespace velde::ui {

class Image;
class RectTransform;
class Text;
class Toggle;

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        Ref<Sprite> image;
    };

    UIEvent<int> onValueChanged;

    const std::vector<OptionData>& options() const { return options_; }
    void SetOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& options);
    void ClearOptions();

    int value() const { return value_; }
    // Clamped to the options; refreshes the caption and raises onValueChanged when it changed.
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    void RefreshShownValue();

    RectTransform* templateRect() const { return template_.get(); }
    void SetTemplate(RectTransform* rect);
    Text* captionText() const { return caption_text_.get(); }
    void SetCaptionText(Text* text);
    Image* captionImage() const { return caption_image_.get(); }
    void SetCaptionImage(Image* image);
    Text* itemText() const { return item_text_.get(); }
    void SetItemText(Text* text);
    Image* itemImage() const { return item_image_.get(); }
    void SetItemImage(Image* image);

    void Show();
    void Hide();
    bool IsExpanded() const { return bool(list_); }
    // The shown list, null while hidden.
    SceneObject* list() const { return list_.get(); }

    void OnPointerClick(PointerEventData& e) override;
    // Hides the template (it is only ever shown through its copies).
    void Awake() override;
    void OnDisable() override;

    Dropdown() = default;
    Dropdown(const Dropdown& other);

private:
    void Set(int v, bool notify);
    void OnItemChosen(int index);

    std::vector<OptionData> options_;
    int value_ = 0;
    Ref<RectTransform> template_;
    Ref<Text> caption_text_;
    Ref<Image> caption_image_;
    Ref<Text> item_text_;
    Ref<Image> item_image_;
    Ref<SceneObject> list_;
    Ref<SceneObject> blocker_;
};

}  // namespace velde::ui
