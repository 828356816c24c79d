/*
 * Turns an image's rectangle, sprite and fill settings into triangles. The setters store a value
 * and mark the graphic dirty without comparing it to the old one; the mesh is made later, when
 * Graphic::Rebuild calls OnPopulateMesh. That fits the rectangle to the sprite's aspect if asked,
 * then emits one quad, a grid of up to nine, or a bar or fan showing part of the sprite. RawImage
 * takes the same path with a single quad and its own texture rectangle.
 */
#include "engine/ui/image.h"

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace velde::ui {

namespace {

// The sprite's rectangle in texture coordinates: min, max.
glm::vec4 SpriteUv(const Sprite* s) {
    // The whole texture range stands in when there is nothing to measure, which also avoids
    // dividing by a zero size.
    if (!s || !s->texture() || s->texture()->width() == 0 || s->texture()->height() == 0) return {0, 0, 1, 1};
    // z and w are width and height here, but max corners in the result: {64, 0, 32, 32} on a 128 x
    // 64 texture gives {0.5, 0, 0.75, 0.5}.
    const glm::vec4 r = s->rect();
    const float w = float(s->texture()->width()), h = float(s->texture()->height());
    return {r.x / w, r.y / h, (r.x + r.z) / w, (r.y + r.w) / h};
}

// Maps a point of r linearly into uv, so a partial fill shows the matching part of the sprite
// instead of squeezing it all in. A zero width or height maps to the minimum edge.
struct UvMap {
    Rect r;
    glm::vec4 uv;
    glm::vec2 operator()(glm::vec2 p) const {
        const float fx = r.width != 0 ? (p.x - r.x) / r.width : 0, fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
        return {uv.x + (uv.z - uv.x) * fx, uv.y + (uv.w - uv.y) * fy};
    }
};

void Quad(VertexHelper& vh, glm::vec2 a, glm::vec2 b, glm::vec2 uva, glm::vec2 uvb, Color32 c) {
    const UIVertex q[4] = {{{a.x, a.y, 0}, c, {uva.x, uva.y}},
                           {{a.x, b.y, 0}, c, {uva.x, uvb.y}},
                           {{b.x, b.y, 0}, c, {uvb.x, uvb.y}},
                           {{b.x, a.y, 0}, c, {uvb.x, uva.y}}};
    vh.AddUIVertexQuad(q);
}

// Where the ray from c at `degrees` leaves the rectangle.
glm::vec2 RayToEdge(const Rect& r, glm::vec2 c, float degrees) {
    const float a = glm::radians(degrees);
    const glm::vec2 d(std::cos(a), std::sin(a));
    // Takes the nearest edge the ray heads for; c must lie in or on the rectangle. From the middle
    // of a 100 x 50 one at 45 degrees the top edge comes first, at (75, 50). The 1e-6 limits
    // matter when c is on an edge: at 90 degrees the cosine comes out as a tiny negative number,
    // and from the left edge that would give t = 0 and collapse the point onto c.
    float t = 1e30f;
    if (d.x > 1e-6f) t = std::min(t, (r.xMax() - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.yMax() - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
    if (t > 1e29f) t = 0;
    return c + d * t;
}

}  // namespace

void Image::SetSprite(Sprite* sprite) {
    sprite_ = sprite;
    SetVerticesDirty();
}
void Image::SetType(ImageType t) {
    type_ = t;
    SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
    fill_method_ = m;
    SetVerticesDirty();
}
void Image::SetFillAmount(float amount) {
    fill_amount_ = std::clamp(amount, 0.0f, 1.0f);
    SetVerticesDirty();
}
void Image::SetFillClockwise(bool cw) {
    fill_clockwise_ = cw;
    SetVerticesDirty();
}
void Image::SetFillOrigin(int origin) {
    fill_origin_ = origin;
    SetVerticesDirty();
}
void Image::SetFillCenter(bool on) {
    fill_center_ = on;
    SetVerticesDirty();
}
void Image::SetPreserveAspect(bool on) {
    preserve_aspect_ = on;
    SetVerticesDirty();
}
void Image::SetPixelsPerUnitMultiplier(float m) {
    // Sliced divides by this value, so zero and negative multipliers become 1.
    ppu_multiplier_ = m > 0.0f ? m : 1.0f;
    SetVerticesDirty();
}
// In sprite pixels: left, bottom, right, top. A border of all zeros makes Sliced use the sprite's
// own.
void Image::SetBorder(glm::vec4 b) {
    border_ = b;
    SetVerticesDirty();
}

const Texture* Image::mainTexture() const { return sprite_ ? sprite_->texture() : nullptr; }

void Image::OnPopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    const Color32 c = ToColor32(color());
    Sprite* s = sprite_.get();
    if (s && preserve_aspect_ && (type_ == ImageType::Simple || type_ == ImageType::Filled) && s->rect().w > 0 &&
        r.height > 0) {
        // Shrinks the side that is too long and shares the spare room by the pivot, so the pivot
        // point stays put. A 200 x 100 sprite in a 100 x 100 rectangle with pivot 0.5 gets height
        // 50 and moves up 25.
        const float spriteAspect = s->rect().z / s->rect().w, rectAspect = r.width / r.height;
        const glm::vec2 pivot = rt->pivot();
        if (spriteAspect > rectAspect) {
            const float h = r.width / spriteAspect;
            r.y += (r.height - h) * pivot.y;
            r.height = h;
        } else {
            const float w = r.height * spriteAspect;
            r.x += (r.width - w) * pivot.x;
            r.width = w;
        }
    }
    switch (type_) {
        case ImageType::Simple: {
            const glm::vec4 uv = SpriteUv(s);
            Quad(vh, {r.x, r.y}, {r.xMax(), r.yMax()}, {uv.x, uv.y}, {uv.z, uv.w}, c);
            break;
        }
        case ImageType::Sliced:
        case ImageType::Tiled:
            Sliced(vh, r, c);
            break;
        case ImageType::Filled:
            Filled(vh, r, c);
            break;
    }
}

void Image::Sliced(VertexHelper& vh, const Rect& r, Color32 c) {
    const Sprite* s = sprite_.get();
    const glm::vec4 uv = SpriteUv(s);
    glm::vec4 px = border_ != glm::vec4(0.0f) ? border_ : s ? s->border : glm::vec4(0.0f);
    const Canvas* cv = canvas();
    const float refPpu = cv ? cv->referencePixelsPerUnit : 100.0f;
    // Sprite pixels per canvas unit: a 200 ppu sprite on a canvas of 100 gives 2, so a 20 pixel
    // border is 10 units wide.
    const float ppu = (s ? s->pixelsPerUnit() : 100.0f) / refPpu * ppu_multiplier_;
    glm::vec4 b = px / (ppu > 0.0f ? ppu : 1.0f);  // left, bottom, right, top in canvas units
    // Borders wider than the rectangle shrink together.
    if (b.x + b.z > r.width && b.x + b.z > 0) {
        // Borders of 30 and 10 in a width of 20 become 15 and 5. The second is taken as the
        // remainder, so the two meet exactly.
        b.x = r.width * b.x / (b.x + b.z);
        b.z = r.width - b.x;
    }
    if (b.y + b.w > r.height && b.y + b.w > 0) {
        b.y = r.height * b.y / (b.y + b.w);
        b.w = r.height - b.y;
    }
    const float tw = s && s->texture() ? float(s->texture()->width()) : 1.0f;
    const float th = s && s->texture() ? float(s->texture()->height()) : 1.0f;
    // Uses the pixel border, not the shrunken b, so a squeezed corner still shows all of its part
    // of the sprite.
    const glm::vec4 ub = s ? glm::vec4(px.x / tw, px.y / th, px.z / tw, px.w / th) : glm::vec4(0.0f);
    const float xs[4] = {r.x, r.x + b.x, r.xMax() - b.z, r.xMax()};
    const float ys[4] = {r.y, r.y + b.y, r.yMax() - b.w, r.yMax()};
    const float us[4] = {uv.x, uv.x + ub.x, uv.z - ub.z, uv.z};
    const float vs[4] = {uv.y, uv.y + ub.y, uv.w - ub.w, uv.w};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !fill_center_) continue;
            // Drops empty rows and columns. Without borders only the middle cell is left, and with
            // fill_center_ off nothing is drawn.
            if (xs[x + 1] <= xs[x] || ys[y + 1] <= ys[y]) continue;
            Quad(vh, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]}, {us[x + 1], vs[y + 1]}, c);
        }
    }
}

void Image::Filled(VertexHelper& vh, const Rect& r, Color32 c) {
    const UvMap map{r, SpriteUv(sprite_.get())};
    const float f = fill_amount_;
    if (f <= 0.0f) return;
    if (fill_method_ == FillMethod::Horizontal || fill_method_ == FillMethod::Vertical) {
        glm::vec2 a(r.x, r.y), b(r.xMax(), r.yMax());
        const int axis = fill_method_ == FillMethod::Horizontal ? 0 : 1;
        const float span = (b[axis] - a[axis]) * f;
        // Origin 1 fills from the right or top edge, other values from the left or bottom. At 0.25
        // of a width of 200, origin 1 keeps the last 50 units.
        if (fill_origin_ == 1) a[axis] = b[axis] - span;
        else b[axis] = a[axis] + span;
        Quad(vh, a, b, map(a), map(b), c);
        return;
    }
    // Radial: a fan from the centre point, cut where the rectangle's corners are.
    glm::vec2 centre;
    float start = 0, sweep = 0;
    // Wraps any origin into 0 to 3, negative ones too: -1 becomes 3.
    const int o = ((fill_origin_ % 4) + 4) % 4;
    if (fill_method_ == FillMethod::Radial90) {
        const glm::vec2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
        centre = corners[o];
        // Angles are in degrees, counter-clockwise from the x axis. At the bottom left corner a
        // clockwise fill starts at 90 and falls to 0; a counter-clockwise one starts at 0 and
        // rises to 90.
        start = 90.0f - 90.0f * float(o);
        sweep = 90.0f;
        if (!fill_clockwise_) start -= 90.0f;
    } else if (fill_method_ == FillMethod::Radial180) {
        const glm::vec2 mids[4] = {{r.x + r.width * 0.5f, r.y}, {r.x, r.y + r.height * 0.5f},
                                   {r.x + r.width * 0.5f, r.yMax()}, {r.xMax(), r.y + r.height * 0.5f}};
        centre = mids[o];
        start = 180.0f - 90.0f * float(o);
        sweep = 180.0f;
        if (!fill_clockwise_) start -= 180.0f;
    } else {
        centre = {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        // Origins run bottom, right, top, left here, but bottom, left, top, right for Radial180. A
        // full turn needs no shift for the direction.
        start = -90.0f + 90.0f * float(o);
        sweep = 360.0f;
    }
    const float dir = fill_clockwise_ ? -1.0f : 1.0f;
    const float total = sweep * f;
    // Cuts are degrees from the start in the fill direction. Corners inside the sweep become cuts,
    // or a triangle would slice straight across them. In a square filled clockwise from the bottom
    // to 0.5, total is 180, the left corners fall at 45 and 135, the right ones at 225 and 315
    // drop out, and the cuts 0, 45, 135, 180 give three triangles.
    std::vector<float> cuts{0.0f};
    const glm::vec2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    for (const glm::vec2& k : corners) {
        const glm::vec2 d = k - centre;
        // For Radial90 the centre is itself a corner and has no direction.
        if (glm::length(d) < 1e-5f) continue;
        float rel = (glm::degrees(std::atan2(d.y, d.x)) - start) * dir;
        rel = std::fmod(rel, 360.0f);
        if (rel < 0) rel += 360.0f;
        // The tolerance avoids slivers where a corner coincides with either end of the sweep.
        if (rel > 1e-4f && rel < total - 1e-4f) cuts.push_back(rel);
    }
    cuts.push_back(total);
    // Corners were visited in a fixed order; the fan needs them in sweep order.
    std::sort(cuts.begin(), cuts.end());
    const auto centreIndex = uint32_t(vh.currentVertCount());
    vh.AddVert(glm::vec3(centre, 0), c, map(centre));
    for (size_t i = 0; i < cuts.size(); ++i) {
        const glm::vec2 p = RayToEdge(r, centre, start + dir * cuts[i]);
        vh.AddVert(glm::vec3(p, 0), c, map(p));
        if (i > 0) vh.AddTriangle(centreIndex, uint32_t(vh.currentVertCount() - 2), uint32_t(vh.currentVertCount() - 1));
    }
}

void RawImage::SetTexture(Texture* t) {
    texture_ = t;
    SetVerticesDirty();
}
void RawImage::SetUvRect(glm::vec4 r) {
    uv_rect_ = r;
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    // uv_rect_ holds a position and a size, so the far corner is their sum: {0.25, 0, 0.5, 1}
    // spans u from 0.25 to 0.75.
    Quad(vh, {r.x, r.y}, {r.xMax(), r.yMax()}, {uv_rect_.x, uv_rect_.y},
         {uv_rect_.x + uv_rect_.z, uv_rect_.y + uv_rect_.w}, ToColor32(color()));
}

}  // namespace velde::ui
