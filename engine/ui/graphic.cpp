/*
 * Builds the meshes of UI graphics and keeps track of which ones need it. A change calls
 * SetVerticesDirty, which puts the graphic once on a list shared by all graphics;
 * RebuildDirtyGraphics later empties that list, while mesh() builds at once for a caller that
 * needs the result now. Both go through Rebuild: OnPopulateMesh fills a VertexHelper, modifiers
 * such as Outline rewrite it, the tint is multiplied in and the result is swapped into the
 * graphic.
 */
#include "engine/ui/graphic.h"

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/rect_transform.h"

namespace velde::ui {

void VertexHelper::Clear() {
    vertices_.clear();
    indices_.clear();
}

void VertexHelper::AddVert(const glm::vec3& position, Color32 color, const glm::vec2& uv0) {
    vertices_.push_back({position, color, uv0});
}

void VertexHelper::AddTriangle(uint32_t a, uint32_t b, uint32_t c) { indices_.insert(indices_.end(), {a, b, c}); }

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
    const auto base = uint32_t(vertices_.size());
    vertices_.insert(vertices_.end(), quad, quad + 4);
    // Indices count from the start of the helper, hence base: a quad added after 4 vertices gives
    // 4, 5, 6 and 6, 7, 4.
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
}

void VertexHelper::FillMesh(UIMesh& mesh) {
    // The swap hands the mesh's old buffers to the helper, and clearing them keeps their capacity,
    // so repeated builds reuse storage.
    mesh.vertices.swap(vertices_);
    mesh.indices.swap(indices_);
    Clear();
}

namespace {

std::vector<Graphic*>& DirtyList() {
    static std::vector<Graphic*> list;
    return list;
}

// The list being rebuilt, while RebuildDirtyGraphics walks it.
std::vector<Graphic*>* rebuilding = nullptr;

}  // namespace

// A copy is on no list yet, so it starts dirty but unqueued; the tint and the mesh are not taken
// over and begin white and empty.
Graphic::Graphic(const Graphic& other) :
    Behaviour(other), raycastTarget(other.raycastTarget), material(other.material), color_(other.color_), dirty_(true),
    queued_(false),
    depth_(-1) {}

Graphic::~Graphic() {
    if (!queued_) return;
    // Slots are nulled, not erased, because RebuildDirtyGraphics may be walking the list when a
    // graphic is destroyed.
    for (std::vector<Graphic*>* list : {&DirtyList(), rebuilding})
        if (list)
            for (Graphic*& g : *list)
                if (g == this) g = nullptr;
}

void Graphic::SetColor(const Color& c) {
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

void Graphic::SetTintColor(const Color& c) {
    if (c == tint_) return;
    tint_ = c;
    SetVerticesDirty();
}

RectTransform* Graphic::rectTransform() { return sceneObject() ? EnsureRectTransform(*sceneObject()) : nullptr; }

Canvas* Graphic::canvas() const {
    for (const Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return c;
    return nullptr;
}

void Graphic::SetVerticesDirty() {
    dirty_ = true;
    // queued_ can outlast dirty_: mesh() may build a graphic that is still listed, and marking it
    // again must not add a second entry.
    if (queued_) return;
    queued_ = true;
    DirtyList().emplace_back(this);
}

void Graphic::Rebuild() {
    // One helper serves all graphics, so neither OnPopulateMesh nor a modifier may set off another
    // Rebuild before FillMesh.
    static VertexHelper vh;
    vh.Clear();
    OnPopulateMesh(vh);
    if (SceneObject* obj = sceneObject()) {
        for (int i = 0; i < obj->componentCount(); ++i) {
            Component* c = obj->GetComponentAt(i);
            if (!IsA<IMeshModifier>(c)) continue;
            auto* b = dynamic_cast<Behaviour*>(c);
            auto* modifier = dynamic_cast<IMeshModifier*>(c);
            // Modifiers run in component order, each on the result of the one before.
            if (modifier && b->isActiveAndEnabled()) modifier->ModifyMesh(vh);
        }
    }
    // Tinting last also covers vertices that modifiers added, such as the outline's copies.
    if (tint_ != Color(1.0f)) {
        for (UIVertex& v : vh.vertices()) {
            v.color = ToColor32(ToColor(v.color) * tint_);
        }
    }
    vh.FillMesh(mesh_);
    dirty_ = false;
}

const UIMesh& Graphic::mesh() {
    if (dirty_) Rebuild();
    return mesh_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    const Color32 c = ToColor32(color_);
    const UIVertex quad[4] = {{{r.x, r.y, 0}, c, {0, 0}},
                              {{r.x, r.yMax(), 0}, c, {0, 1}},
                              {{r.xMax(), r.yMax(), 0}, c, {1, 1}},
                              {{r.xMax(), r.y, 0}, c, {1, 0}}};
    vh.AddUIVertexQuad(quad);
}

bool Graphic::Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const {
    bool groups = true;
    for (const Transform* t = transform(); t; t = t->parent()) {
        for (Behaviour* b : t->sceneObject()->GetComponents<Behaviour>()) {
            if (!b->isActiveAndEnabled()) continue;
            if (auto* group = dynamic_cast<CanvasGroup*>(b); group && groups) {
                if (!group->blocksRaycasts) return false;
                // Only the remaining groups are ignored from here; raycast filters further up
                // still count.
                if (group->ignoreParentGroups) groups = false;
            }
            if (auto* filter = dynamic_cast<ICanvasRaycastFilter*>(b))
                if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
        }
    }
    return true;
}

int Graphic::RebuildDirtyGraphics() {
    // Taking the list first lets a rebuild mark other graphics: they land in the emptied list and
    // wait for the next call.
    auto list = std::move(DirtyList());
    DirtyList().clear();
    int rebuilt = 0;
    rebuilding = &list;
    for (Graphic* g : list) {
        if (!g || !g->alive()) continue;
        g->queued_ = false;
        // A graphic already built through mesh() is skipped. A disabled one leaves the list still
        // dirty, and OnEnable queues it again.
        if (g->dirty_ && g->isActiveAndEnabled()) {
            g->Rebuild();
            ++rebuilt;
        }
    }
    rebuilding = nullptr;
    // Keep the list's storage for the next frame.
    if (DirtyList().empty()) {
        list.clear();
        DirtyList().swap(list);
    }
    return rebuilt;
}

// Counts list entries, including slots nulled by a destructor and graphics that mesh() has built
// since.
size_t Graphic::dirtyCount() { return DirtyList().size(); }

void Outline::ModifyMesh(VertexHelper& vh) {
    auto& verts = vh.vertices();
    auto& indices = vh.indices();
    const size_t n = verts.size(), ni = indices.size();
    if (n == 0) return;
    const glm::vec2 d = effectDistance;
    const glm::vec2 offsets[4] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    std::vector<UIVertex> out;
    out.reserve(n * 5);
    std::vector<uint32_t> outIndices;
    outIndices.reserve(ni * 5);
    // The copies go in first and the original last, which puts the graphic over its outline. A
    // quad grows from 4 to 20 vertices and from 6 to 30 indices.
    for (int copy = 0; copy < 4; ++copy) {
        const auto base = uint32_t(out.size());
        for (const UIVertex& v : verts) {
            UIVertex s = v;
            s.position += glm::vec3(offsets[copy], 0.0f);
            Color32 c = ToColor32(effectColor);
            // Adding 127 rounds to the nearest value: outline alpha 128 with vertex alpha 101
            // gives 13055 / 255 = 51, where plain division gives 50.
            if (useGraphicAlpha) c.a = uint8_t((unsigned(c.a) * v.color.a + 127) / 255);
            s.color = c;
            out.push_back(s);
        }
        for (uint32_t i : indices) outIndices.push_back(base + i);
    }
    const auto base = uint32_t(out.size());
    out.insert(out.end(), verts.begin(), verts.end());
    for (uint32_t i : indices) outIndices.push_back(base + i);
    verts.swap(out);
    indices.swap(outIndices);
}

void Outline::Touch() {
    if (!sceneObject()) return;
    for (Graphic* g : GetComponents<Graphic>()) g->SetVerticesDirty();
}

}  // namespace velde::ui
