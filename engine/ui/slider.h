#pragma once
// Slider: a value between minValue and maxValue picked by dragging a handle along a rectangle.
//
// The fill rectangle's anchors stretch from the start of its parent to the value's place; the
// handle's anchors sit at that place. Pressing inside the handle's parent rectangle moves the
// value there (pressing on the handle keeps the offset from its centre), dragging follows the
// pointer. With wholeNumbers the value is rounded to an integer. Direction says where the
// minimum is (LeftToRight: the value grows to the right).

#include "engine/core/enum_description.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace velde::ui {

class RectTransform;

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    UIEvent<float> onValueChanged;

    float value() const;
    // Clamps (and rounds with wholeNumbers), places the fill and the handle, and raises
    // onValueChanged when the value changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float v);
    float minValue() const { return min_value_; }
    void SetMinValue(float v);
    float maxValue() const { return max_value_; }
    void SetMaxValue(float v);
    bool wholeNumbers() const { return whole_numbers_; }
    void SetWholeNumbers(bool on);
    Direction direction() const { return direction_; }
    void SetDirection(Direction d);
    RectTransform* fillRect() const { return fill_rect_.get(); }
    void SetFillRect(RectTransform* rect);
    RectTransform* handleRect() const { return handle_rect_.get(); }
    void SetHandleRect(RectTransform* rect);

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnEnable() override;

    Slider() = default;
    Slider(const Slider& other);

private:
    void Set(float v, bool notify);
    // After a change of the range: clamps the value again, raising onValueChanged when it moved.
    void Reclamp(float before);
    float ClampValue(float v) const;
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& e, const Camera* camera);
    int axis() const;
    bool reversed() const;
    RectTransform* clickRect() const;

    float min_value_ = 0.0f;
    float max_value_ = 1.0f;
    bool whole_numbers_ = false;
    float value_ = 0.0f;
    Direction direction_ = Direction::LeftToRight;
    Ref<RectTransform> fill_rect_;
    Ref<RectTransform> handle_rect_;
    glm::vec2 offset_{0.0f};
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::Slider::Direction> {
    using E = velde::ui::Slider::Direction;
    static constexpr EnumEntry<E> entries[] = {
        {E::LeftToRight, "LeftToRight"}, {E::RightToLeft, "RightToLeft"}, {E::BottomToTop, "BottomToTop"}, {E::TopToBottom, "TopToBottom"}};
};
