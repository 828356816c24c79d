/*
 * Turns the active canvases into a back-to-front list of graphics and rasterizes their meshes onto
 * the screen image. DrawOrder::Current hands out a cached list and has Collect build a new one
 * when the hierarchy, the engine or a canvas setting that affects the order has changed. Collect
 * sorts the canvases into batches and walks the objects below each. DrawCanvases settles the
 * layout first, then draws the entries in list order, so later graphics cover earlier ones.
 */
#include "engine/ui/canvas_draw.h"

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/raster/triangle.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/component_cast.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace velde::ui {

namespace {

// A root canvas or one that overrides sorting, drawn as a block together with the nested canvases
// that do neither.
struct Batch {
    Canvas* canvas;
    Camera* camera;
    float cameraDepth;
    int order;
    size_t seq;
};

// Null means either an overlay or that no camera was found; Collect tells the two apart for world
// canvases.
Camera* DrawCamera(const Canvas& c) {
    const Canvas* root = c.rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    return root->eventCamera();
}

// Adds an object's graphics before those of its children, so children draw over their parents and
// later siblings over earlier ones. An inactive object drops its whole subtree.
void CollectBatch(Transform* t, Canvas* batchCanvas, Camera* camera, GraphicRaycaster* raycaster,
                  std::vector<DrawEntry>& out, bool top) {
    SceneObject* obj = t->sceneObject();
    if (!obj->activeInHierarchy()) return;
    Canvas* canvas = nullptr;
    const int count = obj->componentCount();
    for (int i = 0; i < count; ++i)
        if (auto* c = As<Canvas>(obj->GetComponentAt(i)); c && c->isActiveAndEnabled()) canvas = c;
    if (canvas) {
        // The batch's own canvas may override sorting too; top keeps it from being skipped at the
        // start of its own walk.
        if (!top && canvas->overrideSorting) return;  // its own batch
        // Replaces the inherited raycaster for this object and everything below it.
        if (auto* r = Find<GraphicRaycaster>(*obj); r && r->isActiveAndEnabled()) raycaster = r;
    }
    RectTransform* rect = nullptr;
    bool rectKnown = false;
    for (int i = 0; i < count; ++i) {
        auto* g = As<Graphic>(obj->GetComponentAt(i));
        if (!g || !g->isActiveAndEnabled()) continue;
        // Looked up once, at the first enabled graphic, so objects without graphics skip the
        // search. It stays null when there is no rect transform.
        if (!rectKnown) rect = Find<RectTransform>(*obj), rectKnown = true;
        out.push_back({g, batchCanvas, camera, raycaster, rect});
    }
    for (Transform* child : t->children()) CollectBatch(child, batchCanvas, camera, raycaster, out, false);
}

// The nearest enabled raycaster on a canvas above a nested canvas's object.
GraphicRaycaster* RaycasterAbove(const Transform* t) {
    // A batch walk starts at its own canvas and does not pass the canvases above it, so the
    // raycaster inherited from them has to be found separately. Canvas and raycaster must sit on
    // the same object, both enabled.
    for (; t; t = t->parent()) {
        auto* c = t->GetComponent<Canvas>();
        auto* r = t->GetComponent<GraphicRaycaster>();
        if (c && c->isActiveAndEnabled() && r && r->isActiveAndEnabled()) return r;
    }
    return nullptr;
}

}  // namespace

std::vector<DrawEntry> DrawOrder::Collect() {
    std::vector<Canvas*> canvases = Canvas::allCanvases();
    std::vector<Batch> batches;
    for (Canvas* c : canvases) {
        // Other nested canvases are reached by the walk of the batch that encloses them; a batch
        // of their own would draw their graphics twice.
        if (!c->isRootCanvas() && !c->overrideSorting) continue;
        Camera* cam = DrawCamera(*c);
        if (!cam && c->rootCanvas()->renderMode == RenderMode::WorldSpace) continue;  // nobody sees it
        batches.push_back({c, cam, cam ? cam->depth : 0.0f, c->renderOrder(), batches.size()});
    }
    // Overlays come last, so they cover every camera canvas. Among camera canvases the depth
    // outranks the sorting order: depth 0 with order 5 draws before depth 1 with order 0.
    // Stability leaves ties in hierarchy order.
    std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) {
        const bool ao = a.camera == nullptr, bo = b.camera == nullptr;
        if (ao != bo) return bo;  // cameras' canvases first
        if (!ao && a.cameraDepth != b.cameraDepth) return a.cameraDepth < b.cameraDepth;
        return a.order < b.order;
    });
    std::vector<DrawEntry> out;
    for (const Batch& b : batches)
        CollectBatch(b.canvas->transform(), b.canvas, b.camera, RaycasterAbove(b.canvas->transform()->parent()), out, true);
    // Collecting also writes to the graphics: each one's depth_ becomes its index in this list.
    for (size_t i = 0; i < out.size(); ++i) out[i].graphic->depth_ = int(i);
    return out;
}

namespace {

// What the order reads from a canvas besides the hierarchy: plain fields, which anyone may set
// at any time, so they are compared on every use.
struct CanvasKey {
    RenderMode renderMode;
    const Camera* camera;  // the canvas's own, or the main one a world canvas falls back on
    float cameraDepth;
    int sortingOrder;
    bool overrideSorting;
    bool operator==(const CanvasKey&) const = default;
};

// Falls back on the main camera as Canvas::eventCamera does, so switching the main camera or
// changing its depth also makes the cached order stale.
CanvasKey KeyOf(const Canvas& c) {
    const Camera* cam = c.worldCamera.get();
    if (!cam && c.renderMode == RenderMode::WorldSpace) cam = Camera::main();
    return {c.renderMode, cam, cam ? cam->depth : 0.0f, c.sortingOrder, c.overrideSorting};
}

struct KnownOrder {
    uint64_t version = 0;
    Engine* engine = nullptr;
    std::vector<Canvas*> canvases;
    // Parallel to canvases: keys[i] was read from canvases[i].
    std::vector<CanvasKey> keys;
    std::shared_ptr<const std::vector<DrawEntry>> entries;

    bool Fits(uint64_t now, Engine* current) const {
        // The version first: only while it holds are the canvases known to be alive.
        if (!entries || version != now || engine != current) return false;
        for (size_t i = 0; i < canvases.size(); ++i)
            if (!(KeyOf(*canvases[i]) == keys[i])) return false;
        return true;
    }
};

}  // namespace

// The returned list is shared and const. A rebuild replaces the pointer instead of editing the
// vector, so a caller still going through the old list does not see it change.
std::shared_ptr<const std::vector<DrawEntry>> DrawOrder::Current() {
    static KnownOrder known;
    const uint64_t version = SceneObject::hierarchyVersion();
    Engine* engine = Engine::Current();
    if (known.Fits(version, engine)) return known.entries;
    // The keys are read before the walk, so a change made while walking is seen next time.
    known.canvases = Canvas::allCanvases();
    known.keys.clear();
    for (Canvas* c : known.canvases) known.keys.push_back(KeyOf(*c));
    known.entries = std::make_shared<const std::vector<DrawEntry>>(Collect());
    // This is the version read before the walk. If the walk itself changed the hierarchy, the
    // stored number is already behind and the next call rebuilds.
    known.version = version;
    known.engine = engine;
    return known.entries;
}

namespace {

// The screen rectangle the rect masks above the graphic leave (x0, y0, x1, y1 pixels).
bool MaskClip(const Graphic& g, Camera* camera, int& x0, int& y0, int& x1, int& y1) {
    for (const Transform* t = g.transform(); t; t = t->parent()) {
        auto* mask = t->GetComponent<RectMask2D>();
        if (!mask || !mask->isActiveAndEnabled()) continue;
        auto* rt = t->GetComponent<RectTransform>();
        if (!rt) continue;
        // Takes the bounding box of the projected corners, so a rotated mask clips to the upright
        // rectangle around it.
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const glm::vec3& c : rt->GetWorldCorners()) {
            const glm::vec2 p = RectTransformUtility::WorldToScreenPoint(camera, c);
            minX = std::min(minX, p.x), minY = std::min(minY, p.y), maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
        }
        x0 = std::max(x0, int(std::lround(minX)));
        y0 = std::max(y0, int(std::lround(minY)));
        x1 = std::min(x1, int(std::lround(maxX)));
        y1 = std::min(y1, int(std::lround(maxY)));
    }
    return x0 < x1 && y0 < y1;
}

}  // namespace

void DrawCanvases(velde::Image& screen) {
    if (screen.empty()) return;
    // Layout has to come before the order is fetched: it can add rect transforms, which changes
    // the hierarchy and would leave the fetched list out of date.
    Canvas::UpdateAllLayouts();
    const auto order = DrawOrder::Current();
    const std::vector<DrawEntry>& entries = *order;
    const float w = float(screen.width()), h = float(screen.height());
    std::vector<raster::ClipVertex> verts;
    for (const DrawEntry& e : entries) {
        Graphic& g = *e.graphic;
        const UIMesh& mesh = g.mesh();
        if (mesh.indices.empty()) continue;
        // Read for each draw rather than stored in the entries, so a group can fade without the
        // order being rebuilt.
        const float alpha = GroupAlpha(*g.sceneObject());
        if (alpha <= 0.0f) continue;
        raster::Target target;
        target.color = &screen;
        target.vx = 0, target.vy = 0, target.vw = w, target.vh = h;
        target.x0 = 0, target.y0 = 0, target.x1 = screen.width(), target.y1 = screen.height();
        // Limits drawing to the camera's part of the image. A camera at x = -10 and 200 wide
        // leaves columns 0 to 190.
        if (e.camera) {
            target.x0 = std::max(0, int(std::lround(e.camera->pixelX())));
            target.y0 = std::max(0, int(std::lround(e.camera->pixelY())));
            target.x1 = std::min(screen.width(), int(std::lround(e.camera->pixelX() + e.camera->pixelWidth())));
            target.y1 = std::min(screen.height(), int(std::lround(e.camera->pixelY() + e.camera->pixelHeight())));
        }
        if (!MaskClip(g, e.camera, target.x0, target.y0, target.x1, target.y1)) continue;
        const glm::mat4 m = g.transform()->localToWorldMatrix();
        verts.resize(mesh.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const UIVertex& v = mesh.vertices[i];
            const glm::vec3 world = glm::vec3(m * glm::vec4(v.position, 1.0f));
            const glm::vec2 p = RectTransformUtility::WorldToScreenPoint(e.camera, world);
            raster::ClipVertex& cv = verts[i];
            // Maps pixels to the -1 to 1 clip range: x = 200 on a width of 800 becomes -0.5. The
            // points are already projected, so w is 1 and z is unused for ordering.
            cv.clip = glm::vec4(p.x / w * 2.0f - 1.0f, p.y / h * 2.0f - 1.0f, 0.0f, 1.0f);
            cv.uv = v.uv0;
            cv.color = ToColor(v.color);
            // The group fade multiplies the vertex's own alpha: 0.5 under a group alpha of 0.5
            // gives 0.25.
            cv.color.a *= alpha;
        }
        raster::DrawState state;
        state.texture = g.mainTexture();
        state.blend = true;
        // List order alone decides what covers what, so depth is neither tested nor written. With
        // culling off, mirrored or turned graphics still draw.
        state.depthTest = false;
        state.depthWrite = false;
        state.cull = raster::Cull::Off;
        // One or two indices left over after the last full triangle are ignored.
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            // An index beyond the vertices drops its triangle instead of reading past the end of
            // verts.
            if (a >= verts.size() || b >= verts.size() || c >= verts.size()) continue;
            const raster::ClipVertex tri[3] = {verts[a], verts[b], verts[c]};
            raster::DrawTriangle(target, tri, state);
        }
    }
}

void InstallCanvasOverlay() {
    // The static is initialized once, so calling this again does not add a second overlay that
    // would draw the canvases twice.
    static const int id = ScreenOverlays::Add([](velde::Image& screen) { DrawCanvases(screen); });
    (void)id;
}

}  // namespace velde::ui
