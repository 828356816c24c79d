#pragma once
// Graphics: UI elements that draw a mesh of their own in their rectangle.
//
// A graphic builds its mesh in OnPopulateMesh through a VertexHelper, after which the mesh
// modifiers on its object (Outline) change it. Changing what the mesh shows marks the graphic
// dirty; dirty graphics are rebuilt once per frame after LateUpdate (and, failing that, when
// they are next drawn or asked for their mesh), so many changes in a frame cost one rebuild.

#include "engine/core/behaviour.h"
#include "engine/render/color.h"
#include "engine/render/material.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace velde {
class Camera;
class Texture;
}  // namespace velde

namespace velde::ui {

class Canvas;
class RectTransform;

struct UIVertex {
    glm::vec3 position{0.0f};  // in the graphic's own space
    Color32 color{255, 255, 255, 255};
    glm::vec2 uv0{0.0f};
};

struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;  // triangles
};

class VertexHelper {
public:
    void Clear();
    int currentVertCount() const { return int(vertices_.size()); }
    int currentIndexCount() const { return int(indices_.size()); }
    void AddVert(const glm::vec3& position, Color32 color, const glm::vec2& uv0);
    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Four corners in order (bottom left, top left, top right, bottom right): two triangles.
    void AddUIVertexQuad(const UIVertex quad[4]);
    UIVertex GetUIVertex(int i) const { return vertices_[size_t(i)]; }
    void SetUIVertex(const UIVertex& v, int i) { vertices_[size_t(i)] = v; }
    std::vector<UIVertex>& vertices() { return vertices_; }
    std::vector<uint32_t>& indices() { return indices_; }
    // Moves the contents into the mesh (the helper is left empty).
    void FillMesh(UIMesh& mesh);

private:
    std::vector<UIVertex> vertices_;
    std::vector<uint32_t> indices_;
};

// Changes a graphic's mesh after it was built (effects). A behaviour on the graphic's object.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

class Graphic : public Behaviour {
public:
    Color color() const { return color_; }
    void SetColor(const Color& c);
    // A colour the drawn mesh is multiplied by on top of color() (what controls tint with as
    // they are pressed or disabled, and fade with); white leaves the mesh as built.
    Color tintColor() const { return tint_; }
    void SetTintColor(const Color& c);
    bool raycastTarget = true;
    // The material effects drive through their shader properties (a corner clip, a dissolve);
    // the rasteriser draws the mesh from its texture and vertex colours either way.
    Ref<Material> material;

    RectTransform* rectTransform();
    // The nearest enabled canvas above (or on) the object; null outside a canvas.
    Canvas* canvas() const;
    // What the mesh samples; null draws the vertex colours alone.
    virtual const Texture* mainTexture() const { return nullptr; }

    void SetVerticesDirty();
    void SetAllDirty() { SetVerticesDirty(); }
    bool dirty() const { return dirty_; }
    // Builds the mesh now (populate, then the modifiers).
    void Rebuild();
    // The mesh, rebuilt first when dirty.
    const UIMesh& mesh();

    // Whether a ray at the screen point may hit this graphic: the raycast filters on the object
    // and above (a rect mask, a custom filter) and the canvas groups. The rectangle test is the
    // raycaster's.
    virtual bool Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const;
    // The graphic's place in the last drawing order of its canvases, -1 when not drawn.
    int depth() const { return depth_; }

    void OnEnable() override { SetVerticesDirty(); }

    // Rebuilds every graphic marked dirty (the frame's rebuild after LateUpdate); returns how
    // many were rebuilt.
    static int RebuildDirtyGraphics();
    static size_t dirtyCount();

protected:
    Graphic() = default;
    Graphic(const Graphic& other);
    // Leaves the dirty list (which holds plain pointers: a weak reference per queued graphic
    // was most of a rebuild's cost).
    ~Graphic() override;
    // The default mesh: the rectangle in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper& vh);

private:
    friend struct DrawOrder;
    Color color_{1.0f};
    Color tint_{1.0f};
    bool dirty_ = true;
    bool queued_ = false;
    int depth_ = -1;
    UIMesh mesh_;
};

// Draws an outline by copying the mesh four times behind it, moved by the effect distance.
class Outline : public Behaviour, public IMeshModifier {
public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    glm::vec2 effectDistance{1.0f, -1.0f};
    bool useGraphicAlpha = true;
    void ModifyMesh(VertexHelper& vh) override;
    void OnEnable() override { Touch(); }
    void OnDisable() override { Touch(); }
    // Marks the graphic on the object dirty (after a field changed).
    void Touch();
};

}  // namespace velde::ui
