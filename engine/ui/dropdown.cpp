/*
 * Keeps a list of options with one chosen index, mirrors the chosen option in a caption, and
 * builds a temporary pop-up list to pick from. Value changes go through Set, which clamps,
 * refreshes the caption and then notifies; ClearOptions alone resets the index directly. Show
 * creates two objects, a blocker and a copy of the template, and keeps them in blocker_ and list_;
 * list_ also serves as the expanded flag. Choosing an item, clicking the blocker or disabling the
 * component all end in Hide, which destroys both.
 */
#include "engine/ui/dropdown.h"

#include "engine/core/destroy.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/render/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

#include <algorithm>

namespace velde::ui {

namespace {

// Sibling indices from root down to target; false when target is not below (or at) root.
bool PathTo(const Transform* root, const Transform* target, std::vector<int>& path) {
    // Climbs from target to root, so indices are gathered deepest first and reversed at the end.
    // For child 2 of root's child 0 it pushes 2, then 0, and returns {0, 2}. When target is root
    // the path is empty, which Follow resolves to its own root.
    path.clear();
    for (const Transform* t = target; t; t = t->parent()) {
        if (t == root) {
            std::reverse(path.begin(), path.end());
            return true;
        }
        path.push_back(t->GetSiblingIndex());
    }
    return false;
}

Transform* Follow(Transform* root, const std::vector<int>& path) {
    Transform* t = root;
    for (int i : path) {
        if (!t) return nullptr;
        t = t->GetChild(i);
    }
    return t;
}

// The counterpart in copy of original's component c (found by its place below original).
template <typename T>
T* Counterpart(const Transform* original, Transform* copy, const Component* c) {
    std::vector<int> path;
    if (!c || !PathTo(original, c->transform(), path)) return nullptr;
    Transform* t = Follow(copy, path);
    return t ? t->GetComponent<T>() : nullptr;
}

// The element's rectangle, placed the same on screen, as a child of the root canvas.
void MoveUnderCanvas(RectTransform& rt, RectTransform& canvasRect) {
    // The corners are read before SetParent because they depend on the old parent. With anchors
    // and pivot at (0, 0), the anchored position counts from the canvas rectangle's minimum
    // corner: with r at (-400, -300), lo (-100, -50) and hi (60, 30), the position is (300, 250)
    // and the size (160, 80).
    const auto corners = rt.GetWorldCorners();
    const glm::vec3 lo = canvasRect.transform()->InverseTransformPoint(corners[0]);
    const glm::vec3 hi = canvasRect.transform()->InverseTransformPoint(corners[2]);
    const Rect r = canvasRect.rect();
    rt.transform()->SetParent(canvasRect.transform(), false);
    rt.SetAnchorMin({0, 0});
    rt.SetAnchorMax({0, 0});
    rt.SetPivot({0, 0});
    rt.SetSizeDelta(glm::vec2(hi - lo));
    rt.SetAnchoredPosition(glm::vec2(lo) - glm::vec2(r.x, r.y));
}

}  // namespace

// onValueChanged, list_ and blocker_ are left out, so a copy starts collapsed with its own event
// and can't destroy the original's open list.
Dropdown::Dropdown(const Dropdown& other) :
    Selectable(other), options_(other.options_), value_(other.value_), template_(other.template_),
    caption_text_(other.caption_text_), caption_image_(other.caption_image_), item_text_(other.item_text_),
    item_image_(other.item_image_) {}

void Dropdown::SetOptions(std::vector<OptionData> options) {
    options_ = std::move(options);
    // Re-applies the old index to the new options: index 4 with three options becomes 2 and
    // notifies. Set returns early when the index still fits, yet the option behind it may differ,
    // hence the separate refresh.
    Set(value_, true);
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) options_.push_back({t, nullptr});
    // The index stays as it is, but if the list was empty, index 0 now has an option to show.
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options_.clear();
    // Raises no event, unlike SetOptions with an empty list, which notifies if the index was not
    // 0.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::SetValue(int v) { Set(v, true); }
void Dropdown::SetValueWithoutNotify(int v) { Set(v, false); }

void Dropdown::Set(int v, bool notify) {
    // The empty case is split off because std::clamp needs its low bound not above its high one,
    // and the high one would be -1.
    const int next = options_.empty() ? 0 : std::clamp(v, 0, int(options_.size()) - 1);
    if (next == value_) return;
    value_ = next;
    // The caption is updated before listeners run, so they see it match the new value.
    RefreshShownValue();
    if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
    const OptionData* shown = value_ >= 0 && value_ < int(options_.size()) ? &options_[size_t(value_)] : nullptr;
    if (Text* t = caption_text_.get()) t->SetText(shown ? shown->text : std::string());
    if (Image* i = caption_image_.get()) {
        Sprite* sprite = shown ? shown->image.get() : nullptr;
        i->SetSprite(sprite);
        i->SetEnabled(sprite != nullptr);
    }
}

void Dropdown::SetTemplate(RectTransform* rect) {
    template_ = rect;
    if (rect && rect->sceneObject()) rect->sceneObject()->SetActive(false);
}
void Dropdown::SetCaptionText(Text* text) {
    caption_text_ = text;
    RefreshShownValue();
}
void Dropdown::SetCaptionImage(Image* image) {
    caption_image_ = image;
    RefreshShownValue();
}
void Dropdown::SetItemText(Text* text) { item_text_ = text; }
void Dropdown::SetItemImage(Image* image) { item_image_ = image; }

void Dropdown::Show() {
    // A second Show while expanded would overwrite list_ and blocker_ and lose the first pair. The
    // checks down to the canvas search come before anything is created, so a failure there leaves
    // nothing behind.
    if (!isActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
    RectTransform* tmpl = template_.get();
    if (!tmpl) {
        Log::Error("Dropdown {0}: no template to show the options with", sceneObject()->name());
        return;
    }
    Toggle* itemToggle = tmpl->sceneObject()->GetComponentInChildren<Toggle>(true);
    if (!itemToggle) {
        Log::Error("Dropdown {0}: the template has no item (a Toggle below it)", sceneObject()->name());
        return;
    }
    Canvas* canvas = nullptr;
    // The walk doesn't stop at the first match, so it ends with the outermost active canvas, not a
    // nested one.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) canvas = c;
    if (!canvas) {
        Log::Error("Dropdown {0}: not on a canvas", sceneObject()->name());
        return;
    }
    RectTransform* canvasRect = canvas->rectTransform();

    // Behind the list, over everything else: a click anywhere else closes it.
    SceneObject* blocker = SceneObject::Create("Blocker", canvas->transform());
    blocker->SetLayer(sceneObject()->layer());
    auto* br = EnsureRectTransform(*blocker);
    br->SetAnchorMin({0, 0});
    br->SetAnchorMax({1, 1});
    br->SetSizeDelta({0, 0});
    br->SetAnchoredPosition({0, 0});
    // Fully transparent, but still a graphic that raycasts can hit.
    blocker->AddComponent<Image>()->SetColor(Color(0, 0, 0, 0));
    auto* blockerButton = blocker->AddComponent<Button>();
    blockerButton->SetTransition(Selectable::Transition::None);
    blockerButton->onClick.AddListener([self = Ref<Dropdown>(this)] {
        if (Dropdown* d = self.get()) d->Hide();
    });
    blocker_ = blocker;

    // The list: a copy of the template where the template is, drawn over the blocker.
    SceneObject* list = Instantiate(*tmpl->sceneObject(), tmpl->transform()->parent(), false);
    list->set_name("Dropdown List");
    list->SetActive(true);
    auto* listRect = EnsureRectTransform(*list);
    listRect->SetAnchorMin(tmpl->anchorMin());
    listRect->SetAnchorMax(tmpl->anchorMax());
    listRect->SetPivot(tmpl->pivot());
    listRect->SetSizeDelta(tmpl->sizeDelta());
    listRect->SetAnchoredPosition(tmpl->anchoredPosition());
    listRect->ForceUpdateRectTransforms();
    if (canvasRect) MoveUnderCanvas(*listRect, *canvasRect);
    // Set before the item is looked up, so Hide can remove the list even if the return below is
    // taken.
    list_ = list;

    // Looked up while the copy still mirrors the template's hierarchy, since the match is by
    // sibling indices.
    Toggle* firstToggle = Counterpart<Toggle>(tmpl->transform(), list->transform(), itemToggle);
    Text* firstText = Counterpart<Text>(tmpl->transform(), list->transform(), item_text_.get());
    Image* firstImage = Counterpart<Image>(tmpl->transform(), list->transform(), item_image_.get());
    if (!firstToggle) return;
    SceneObject* itemObject = firstToggle->sceneObject();
    RectTransform* itemRect = EnsureRectTransform(*itemObject);
    Transform* itemParent = itemObject->transform()->parent();
    const float itemHeight = itemRect->rect().height;
    const glm::vec2 itemStart = itemRect->anchoredPosition();

    for (size_t i = 0; i < options_.size(); ++i) {
        // The list's own item serves option 0 and is the source for the others. Copies are
        // therefore made from an item already filled in, so text, sprite, enabled state and toggle
        // state are set again for each one.
        SceneObject* item = i == 0 ? itemObject : Instantiate(*itemObject, itemParent, false);
        item->set_name("Item " + std::to_string(i) + ": " + options_[i].text);
        item->SetActive(true);
        auto* rect = EnsureRectTransform(*item);
        // With a height of 20 and a start at y -10, the items sit at -10, -30 and -50.
        rect->SetAnchoredPosition(itemStart - glm::vec2(0, itemHeight * float(i)));
        Transform* copyRoot = item->transform();
        Text* text = i == 0 ? firstText : Counterpart<Text>(itemObject->transform(), copyRoot, firstText);
        Image* image = i == 0 ? firstImage : Counterpart<Image>(itemObject->transform(), copyRoot, firstImage);
        if (text) text->SetText(options_[i].text);
        if (image) {
            image->SetSprite(options_[i].image.get());
            image->SetEnabled(options_[i].image.get() != nullptr);
        }
        auto* toggle = item->GetComponent<Toggle>();
        if (!toggle) continue;
        toggle->SetIsOnWithoutNotify(int(i) == value_);
        toggle->onValueChanged.AddListener([self = Ref<Dropdown>(this), t = Ref<Toggle>(toggle), index = int(i)](bool) {
            Dropdown* d = self.get();
            if (!d) return;
            // Clicking the item that is already chosen switches its toggle off; it is put back on
            // without re-entering this listener. The value is then unchanged, so the list closes
            // with no event.
            if (Toggle* tg = t.get(); tg && !tg->isOn()) tg->SetIsOnWithoutNotify(true);
            d->OnItemChosen(index);
        });
    }
    if (options_.empty()) itemObject->SetActive(false);
    // The items' parent holds them all.
    if (auto* content = itemParent ? itemParent->GetComponent<RectTransform>() : nullptr) {
        // Whatever the parent has beyond one item is kept as padding: parent 28, item 20 and three
        // options give 8 + 60 = 68. No options count as one, which leaves the height as it was.
        const float extra = content->rect().height - itemHeight;
        const float count = float(std::max<size_t>(options_.size(), 1));
        content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, extra + itemHeight * count);
    }
}

void Dropdown::OnItemChosen(int index) {
    // Listeners of onValueChanged run here, while the list is still expanded.
    SetValue(index);
    Hide();
}

void Dropdown::Hide() {
    if (SceneObject* l = list_.get()) Destroy(l);
    if (SceneObject* b = blocker_.get()) Destroy(b);
    // Cleared at once, so IsExpanded is false on return and Show can build a new list. Calling
    // Hide while collapsed does nothing.
    list_ = nullptr;
    blocker_ = nullptr;
}

void Dropdown::OnPointerClick(PointerEventData& e) {
    if (e.button != InputButton::Left) return;
    Show();
}

void Dropdown::Awake() {
    Selectable::Awake();
    // Covers a template that arrived through the copy constructor, which doesn't go through
    // SetTemplate.
    if (RectTransform* t = template_.get(); t && t->sceneObject()) t->sceneObject()->SetActive(false);
}

void Dropdown::OnDisable() {
    // The blocker hangs under the canvas, not under this object, so it would stay on screen if it
    // were not removed here.
    Hide();
    Selectable::OnDisable();
}

}  // namespace velde::ui
