#pragma once
// Image: a sprite in the element's rectangle (Simple: stretched; Sliced: the sprite's borders
// kept at their size and the middle stretched, Tiled is drawn as Sliced here; Filled: a part of
// the sprite, horizontally, vertically or radially around a corner, an edge's middle or the
// centre). Without a sprite it is a rectangle of its colour. RawImage: any texture, with a
// rectangle of texture coordinates.

#include "engine/core/enum_description.h"
#include "engine/device/device.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

#include <glm/glm.hpp>

namespace velde::ui {

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite);
    ImageType type() const { return type_; }
    void SetType(ImageType t);
    FillMethod fillMethod() const { return fill_method_; }
    void SetFillMethod(FillMethod m);
    float fillAmount() const { return fill_amount_; }
    void SetFillAmount(float amount);  // clamped to 0..1
    bool fillClockwise() const { return fill_clockwise_; }
    void SetFillClockwise(bool cw);
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial90: 0 bottom left, 1 top
    // left, 2 top right, 3 bottom right. Radial180: 0 bottom, 1 left, 2 top, 3 right.
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin() const { return fill_origin_; }
    void SetFillOrigin(int origin);
    bool fillCenter() const { return fill_center_; }
    void SetFillCenter(bool on);
    bool preserveAspect() const { return preserve_aspect_; }
    void SetPreserveAspect(bool on);
    float pixelsPerUnitMultiplier() const { return ppu_multiplier_; }
    void SetPixelsPerUnitMultiplier(float m);
    // Sliced borders in sprite pixels (left, bottom, right, top); zero takes the sprite's own.
    glm::vec4 border() const { return border_; }
    void SetBorder(glm::vec4 b);

    const Texture* mainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    void Sliced(VertexHelper& vh, const Rect& r, Color32 c);
    void Filled(VertexHelper& vh, const Rect& r, Color32 c);
    Ref<Sprite> sprite_;
    ImageType type_ = ImageType::Simple;
    FillMethod fill_method_ = FillMethod::Radial360;
    float fill_amount_ = 1.0f;
    bool fill_clockwise_ = true;
    int fill_origin_ = 0;
    bool fill_center_ = true;
    bool preserve_aspect_ = false;
    float ppu_multiplier_ = 1.0f;
    glm::vec4 border_{0.0f};
};

class RawImage : public Graphic {
public:
    Texture* texture() const { return texture_.get(); }
    void SetTexture(Texture* t);
    glm::vec4 uvRect() const { return uv_rect_; }  // x, y, width, height
    void SetUvRect(glm::vec4 r);
    const Texture* mainTexture() const override { return texture_.get(); }

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    Ref<Texture> texture_;
    glm::vec4 uv_rect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::ImageType> {
    using E = velde::ui::ImageType;
    static constexpr EnumEntry<E> entries[] = {
        {E::Simple, "Simple"}, {E::Sliced, "Sliced"}, {E::Tiled, "Tiled"}, {E::Filled, "Filled"}};
};
template <>
struct velde::EnumDescription<velde::ui::FillMethod> {
    using E = velde::ui::FillMethod;
    static constexpr EnumEntry<E> entries[] = {{E::Horizontal, "Horizontal"},
                                               {E::Vertical, "Vertical"},
                                               {E::Radial90, "Radial90"},
                                               {E::Radial180, "Radial180"},
                                               {E::Radial360, "Radial360"}};
};
