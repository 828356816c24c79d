/*
 * Turns the loaded scenes into pixels. DrawScreen orders the cameras and calls DrawCamera for
 * each; DrawCamera picks the target, clears it, gathers a sorted list of draw items and rasterizes
 * them one after another. Lines and particles get meshes built for the current camera, owned by
 * their items and gone after the picture. Cameras that draw to the screen share one colour image
 * and one depth buffer, so their order and clear flags decide what shows.
 */
#include "engine/render/scene_renderer.h"

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/render/raster/triangle.h"
#include "engine/render/render_world.h"
#include "engine/render/renderer.h"
#include "engine/render/screen.h"
#include "engine/render/shading.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <memory>

namespace velde {

namespace {

// One submesh to draw, with its sort key. The raw pointers borrow from the scene, so an item is
// valid only while the scene stays unchanged. For generated meshes, mesh points into owned, and
// items for several submeshes share that ownership.
struct DrawItem {
    const Mesh* mesh = nullptr;
    std::shared_ptr<Mesh> owned;  // made for this picture (lines, particles)
    int submesh = 0;
    glm::mat4 model{1.0f};
    const Material* material = nullptr;
    const MaterialPropertyBlock* block = nullptr;
    int layer = 0;
    bool doubleSided = false;
    // Sort key.
    int queue = 2000;
    // Inside a sorting group the outer values are the group's and the inner ones the renderer's.
    // Without a group the renderer's own values are the outer ones and the inner ones stay 0.
    int outerOrder = 0;
    float outerDistance = 0;
    int outerSeq = 0;
    int innerOrder = 0;
    float innerDistance = 0;
    int seq = 0;
};

// This one threshold decides blending, depth writing and sort direction: queue 2499 is opaque,
// 2500 is blended.
bool Transparent(int queue) { return queue >= 2500; }

// A ribbon facing the camera along the line's points.
std::shared_ptr<Mesh> LineMesh(const LineRenderer& line, const Camera& camera) {
    const int n = line.positionCount();
    if (n < 2) return nullptr;
    std::vector<glm::vec3> points(line.positions.begin(), line.positions.end());
    // Points end up in world space either way, because the item's model matrix stays the identity
    // for lines.
    if (!line.useWorldSpace)
        for (auto& p : points) p = line.transform()->TransformPoint(p);
    // Repeating the first point closes the ribbon: four points become five, giving four segments.
    if (line.loop) points.push_back(points.front());
    const int count = int(points.size());
    auto mesh = std::make_shared<Mesh>("Line");
    mesh->submeshes.resize(1);
    const glm::vec3 camPos = camera.transform()->position(), camFwd = camera.transform()->forward();
    for (int i = 0; i < count; ++i) {
        const float t = count > 1 ? float(i) / float(count - 1) : 0.0f;
        // Inner points take their direction from the neighbours on both sides; clamping the index
        // leaves the two ends with their single neighbour.
        const glm::vec3 prev = points[size_t(std::max(i - 1, 0))], next = points[size_t(std::min(i + 1, count - 1))];
        glm::vec3 dir = next - prev;
        if (glm::length(dir) <= 0.0f) dir = glm::vec3(1, 0, 0);
        // The view rays of an orthographic camera are parallel, so one direction serves for every
        // point; in perspective it runs from the point to the camera.
        const glm::vec3 view = camera.orthographic ? -camFwd : camPos - points[size_t(i)];
        glm::vec3 side = glm::cross(dir, view);
        const float len = glm::length(side);
        // Where the line points straight at the camera the cross product is zero, and a fixed side
        // avoids dividing by it.
        side = len > 0.0f ? side / len : glm::vec3(0, 1, 0);
        // With widths 1 and 3, a multiplier of 2 and t at 0.5, the width is 4, so each edge lies 2
        // from the point.
        const float width = (line.startWidth + (line.endWidth - line.startWidth) * t) * line.widthMultiplier;
        const Color color = line.startColor + (line.endColor - line.startColor) * t;
        mesh->vertices.push_back(points[size_t(i)] - side * (width * 0.5f));
        mesh->vertices.push_back(points[size_t(i)] + side * (width * 0.5f));
        mesh->uv.insert(mesh->uv.end(), {{t, 0.0f}, {t, 1.0f}});
        mesh->colors.insert(mesh->colors.end(), {color, color});
        mesh->normals.insert(mesh->normals.end(), 2, -camFwd);
        if (i > 0) {
            // Each point added two vertices, so b is the first of the current pair. For i = 1, b
            // is 2 and the triangles are 0, 2, 3 and 0, 3, 1.
            const auto b = uint32_t(2 * i);
            mesh->submeshes[0].insert(mesh->submeshes[0].end(), {b - 2, b, b + 1, b - 2, b + 1, b - 1});
        }
    }
    return mesh;
}

// One camera-facing quad per live particle, oldest first.
std::shared_ptr<Mesh> ParticleMesh(const ParticleSystem& system, const Camera& camera) {
    const auto particles = system.GetParticles();
    if (particles.empty()) return nullptr;
    auto mesh = std::make_shared<Mesh>("Particles");
    mesh->submeshes.resize(1);
    const glm::quat rot = camera.transform()->rotation();
    // The quads use the camera's own axes, so they lie parallel to the image plane and do not turn
    // towards the camera's position.
    const glm::vec3 right = rot * glm::vec3(1, 0, 0), up = rot * glm::vec3(0, 1, 0), back = rot * glm::vec3(0, 0, -1);
    const Transform* t = system.transform();
    for (const auto& p : particles) {
        // Only the centre goes through the system's transform; the quad's size is used as it is,
        // so scale on the object spreads particles without enlarging them.
        const glm::vec3 c = t->TransformPoint(p.position);
        const glm::vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        // Taken before the four vertices are added: the second particle has base 4 and indices 4,
        // 5, 6, 4, 6, 7.
        const auto base = uint32_t(mesh->vertices.size());
        mesh->vertices.insert(mesh->vertices.end(), {c - r - u, c - r + u, c + r + u, c + r - u});
        mesh->uv.insert(mesh->uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        mesh->colors.insert(mesh->colors.end(), 4, p.color);
        mesh->normals.insert(mesh->normals.end(), 4, back);
        mesh->submeshes[0].insert(mesh->submeshes[0].end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return mesh;
}

const Mesh* MeshOf(const Renderer& r) {
    if (auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(&r)) return skinned->sharedMesh.get();
    if (dynamic_cast<const MeshRenderer*>(&r))
        if (auto* filter = r.GetComponent<MeshFilter>()) return filter->mesh();
    return nullptr;
}

// An inactive group counts as none, and the search is not carried on past it.
SortingGroup* GroupOf(const Component& r) {
    auto* g = r.GetComponentInParent<SortingGroup>();
    return g && g->isActiveAndEnabled() ? g : nullptr;
}

std::vector<DrawItem> CollectItems(const Camera& camera, const glm::mat4& view) {
    std::vector<DrawItem> items;
    int seq = 0;
    auto viewDepth = [&](const glm::vec3& p) { return (view * glm::vec4(p, 1.0f)).z; };
    // One item per submesh, with the renderer's materials and sort key (renderer may be null:
    // a particle system without a renderer of its own).
    auto add = [&](const Component& owner, const Renderer* r, DrawItem item, bool generated) {
        item.layer = owner.sceneObject()->layer();
        item.block = r && r->HasPropertyBlock() ? &r->propertyBlock() : nullptr;
        const float distance = viewDepth(owner.transform()->position());
        const SortingGroup* group = GroupOf(owner);
        const int order = r ? r->sortingOrder : 0;
        // A mesh that reports no submeshes still makes one item, which DrawItemInto drops.
        const int subCount = std::max(item.mesh->subMeshCount(), 1);
        const int matCount = r ? int(r->sharedMaterials.size()) : 0;
        for (int s = 0; s < subCount; ++s) {
            DrawItem d = item;
            d.submesh = s;
            // When materials run short the last one repeats: three submeshes with two materials
            // use 0, 1, 1. An empty slot falls through to a default below.
            const Material* m = matCount > 0 ? r->sharedMaterials[size_t(std::min(s, matCount - 1))].get() : nullptr;
            d.material = m ? m : generated ? Material::DefaultParticle() : Material::Default();
            d.queue = d.material->renderQueue();
            d.seq = seq++;
            if (group) {
                d.outerOrder = group->sortingOrder;
                d.outerDistance = viewDepth(group->transform()->position());
                // The group's id keeps two groups with equal order and distance from mixing their
                // members.
                d.outerSeq = group->GetInstanceID();
                d.innerOrder = order;
                d.innerDistance = distance;
            } else {
                d.outerOrder = order;
                d.outerDistance = distance;
                d.outerSeq = 0;
            }
            items.push_back(std::move(d));
        }
    };
    auto visible = [&](const Component& c) {
        // The mask is shifted as unsigned, so a mask of -1 shows each layer: with mask 8, only
        // layer 3 leaves a 1 in the low bit.
        return ((uint32_t(camera.cullingMask) >> c.sceneObject()->layer()) & 1u) != 0;
    };
    ForEachLoadedRoot([&](SceneObject& root) {
        for (Renderer* r : root.GetComponentsInChildren<Renderer>()) {
            if (!r->isActiveAndEnabled() || !visible(*r)) continue;
            DrawItem item;
            bool generated = false;
            if (auto* line = dynamic_cast<LineRenderer*>(r)) {
                item.owned = LineMesh(*line, camera);
                generated = true;
            } else if (dynamic_cast<ParticleSystemRenderer*>(r)) {
                auto* ps = r->GetComponent<ParticleSystem>();
                if (!ps || !ps->isActiveAndEnabled()) continue;
                item.owned = ParticleMesh(*ps, camera);
                generated = true;
            }
            // Generated vertices are already in world space, so the model matrix is set only in
            // the other branch.
            if (generated) {
                if (!item.owned) continue;
                item.mesh = item.owned.get();
                item.doubleSided = true;
            } else {
                item.mesh = MeshOf(*r);
                if (!item.mesh || item.mesh->vertices.empty()) continue;
                item.model = r->transform()->localToWorldMatrix();
            }
            add(*r, r, std::move(item), generated);
        }
        // Particle systems without a renderer of their own draw with the defaults.
        for (ParticleSystem* ps : root.GetComponentsInChildren<ParticleSystem>()) {
            // Systems with a renderer were dealt with in the loop above. Skipping them here avoids
            // drawing them twice, and means that disabling the renderer hides the particles.
            if (!ps->isActiveAndEnabled() || !visible(*ps) || ps->GetComponent<ParticleSystemRenderer>()) continue;
            DrawItem item;
            item.owned = ParticleMesh(*ps, camera);
            if (!item.owned) continue;
            item.mesh = item.owned.get();
            item.doubleSided = true;
            add(*ps, nullptr, std::move(item), true);
        }
    });
    // The queue comes before the group, so members of one group in different queues are drawn
    // apart. Within a queue, order beats distance; at equal order, distances 5 and 9 draw 5 first
    // when opaque and 9 first when blended. The collection number settles what remains.
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        const bool far = Transparent(a.queue);  // blended: farthest first
        if (a.outerOrder != b.outerOrder) return a.outerOrder < b.outerOrder;
        if (a.outerDistance != b.outerDistance) return far ? a.outerDistance > b.outerDistance : a.outerDistance < b.outerDistance;
        if (a.outerSeq != b.outerSeq) return a.outerSeq < b.outerSeq;
        if (a.innerOrder != b.innerOrder) return a.innerOrder < b.innerOrder;
        if (a.innerDistance != b.innerDistance) return far ? a.innerDistance > b.innerDistance : a.innerDistance < b.innerDistance;
        return a.seq < b.seq;
    });
    return items;
}

// Only directional lights whose mask includes the layer are taken; the ambient colour is set
// regardless, so an item that no light reaches still has it.
LightSet LightsFor(int layer, const std::vector<Light*>& lights) {
    LightSet set;
    set.ambient = RenderSettings::ambientLight();
    for (Light* l : lights) {
        if (l->type != LightType::Directional || !((uint32_t(l->cullingMask) >> layer) & 1u)) continue;
        set.directional.push_back({l->transform()->forward(), glm::vec3(l->color) * l->intensity});
    }
    return set;
}

void DrawItemInto(raster::Target& target, const DrawItem& item, const glm::mat4& viewProj, const LightSet& lights,
                  RenderStats& stats) {
    const Mesh& mesh = *item.mesh;
    if (item.submesh >= mesh.subMeshCount()) return;
    const auto& indices = mesh.submeshes[size_t(item.submesh)];
    const ShadeSetup shade = PrepareShading(*item.material, item.block, lights);
    const glm::mat4 mvp = viewProj * item.model;
    // The inverse transpose keeps normals perpendicular under uneven scale: a scale of (2, 1, 1)
    // halves a normal's x.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(item.model)));
    raster::DrawState state;
    state.texture = shade.texture;
    state.blend = Transparent(item.queue);
    // Blended items are still tested against depth but leave it alone, so they do not hide blended
    // items drawn later.
    state.depthWrite = !state.blend;
    state.cull = item.doubleSided ? raster::Cull::Off : raster::Cull::Back;
    const glm::vec2 st(shade.textureST.x, shade.textureST.y), offset(shade.textureST.z, shade.textureST.w);

    // Vertices once per draw, then triangles by index.
    const size_t n = mesh.vertices.size();
    std::vector<raster::ClipVertex> verts(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec4 local(mesh.vertices[i], 1.0f);
        raster::ClipVertex& v = verts[i];
        v.clip = mvp * local;
        // The scale applies before the offset: 0.5 with scale 2 and offset 0.25 gives 1.25. A
        // vertex without coordinates gets just the offset.
        v.uv = (i < mesh.uv.size() ? mesh.uv[i] : glm::vec2(0.0f)) * st + offset;
        const Color vc = i < mesh.colors.size() ? mesh.colors[i] : Color(1.0f);
        // Unlit kinds are given a fixed position and normal, which saves transforming them per
        // vertex.
        if (shade.kind == int(ShaderKind::UnlitColor) || shade.kind == int(ShaderKind::UnlitTexture)) {
            v.color = ShadeVertex(shade, glm::vec3(0), glm::vec3(0, 1, 0), vc);
        } else {
            const glm::vec3 world = glm::vec3(item.model * local);
            glm::vec3 normal = i < mesh.normals.size() ? normalMatrix * mesh.normals[i] : glm::vec3(0, 1, 0);
            const float len = glm::length(normal);
            normal = len > 0.0f ? normal / len : glm::vec3(0, 1, 0);
            v.color = ShadeVertex(shade, world, normal, vc);
        }
    }
    // One or two indices left over at the end form no triangle and are ignored.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // An index past the vertices skips its triangle, which would otherwise read outside verts.
        if (a >= n || b >= n || c >= n) continue;
        const raster::ClipVertex tri[3] = {verts[a], verts[b], verts[c]};
        stats.pixels += raster::DrawTriangle(target, tri, state);
        // Counts triangles handed to the rasterizer, including those that end up writing no
        // pixels.
        ++stats.triangles;
    }
    ++stats.drawItems;
}

}  // namespace

RenderStats SceneRenderer::DrawCamera(Camera& camera, Image* screen, std::vector<float>* screenDepth) {
    RenderStats stats;
    raster::Target target;
    // A camera's own texture takes precedence over the screen passed in, and is created on first
    // use.
    if (RenderTexture* rt = camera.targetTexture.get()) {
        if (!rt->IsCreated() && !rt->Create()) return stats;
        target.color = &rt->image();
        target.depth = &rt->depthBuffer();
    } else {
        target.color = screen;
        target.depth = screenDepth;
    }
    if (!target.color || target.color->empty()) return stats;
    // Resizing fills only added entries with 1; depth already there survives, so a later camera
    // can keep it.
    if (target.depth) target.depth->resize(size_t(target.width()) * size_t(target.height()), 1.0f);
    target.vx = camera.pixelX();
    target.vy = camera.pixelY();
    target.vw = camera.pixelWidth();
    target.vh = camera.pixelHeight();
    // The viewport stays unrounded in vx to vh, while x0 to y1 hold the whole pixels inside the
    // image. With vx -10, vw 100 and a width of 64, x0 is 0 and x1 is 64.
    target.x0 = std::clamp(int(std::lround(target.vx)), 0, target.width());
    target.y0 = std::clamp(int(std::lround(target.vy)), 0, target.height());
    target.x1 = std::clamp(int(std::lround(target.vx + target.vw)), 0, target.width());
    target.y1 = std::clamp(int(std::lround(target.vy + target.vh)), 0, target.height());
    if (target.x0 >= target.x1 || target.y0 >= target.y1) return stats;

    switch (camera.clearFlags) {
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor:
            raster::ClearColor(target, ToColor32(camera.backgroundColor));
            raster::ClearDepth(target);
            break;
        // Colour is kept, so this camera draws over the earlier picture without being hidden by
        // its depth.
        case CameraClearFlags::Depth:
            raster::ClearDepth(target);
            break;
        case CameraClearFlags::Nothing:
            break;
    }
    const glm::mat4 view = camera.worldToViewMatrix();
    const glm::mat4 viewProj = camera.projectionMatrix() * view;
    const std::vector<Light*> lights = Light::allLights();
    // The returned list lives until the loop ends, which keeps the generated meshes alive while
    // they are drawn.
    for (const DrawItem& item : CollectItems(camera, view))
        DrawItemInto(target, item, viewProj, LightsFor(item.layer, lights), stats);
    stats.cameras = 1;
    return stats;
}

RenderStats SceneRenderer::DrawScreen(Image& out) {
    const ScreenSize size = RenderScreen::size();
    out.Resize(size.width, size.height, Color32{0, 0, 0, 255});
    std::vector<float> depth(size_t(size.width) * size_t(size.height), 1.0f);
    std::vector<Camera*> cameras = Camera::allCameras();
    // Cameras with a texture go first, so screen cameras can show this picture's result. Then
    // lower depth draws earlier, and equal depths keep their listed order.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
        const bool ta = bool(a->targetTexture), tb = bool(b->targetTexture);
        if (ta != tb) return ta;
        return a->depth < b->depth;
    });
    RenderStats total;
    for (Camera* camera : cameras) {
        const RenderStats s = DrawCamera(*camera, &out, &depth);
        total.cameras += s.cameras;
        total.drawItems += s.drawItems;
        total.triangles += s.triangles;
        total.pixels += s.pixels;
    }
    // Overlays come after the last camera, so they land on top of the scenes.
    ScreenOverlays::DrawAll(out);
    // The screen has no transparency.
    for (int y = 0; y < out.height(); ++y)
        for (Color32* p = out.row(y), *end = p + out.width(); p != end; ++p) p->a = 255;
    return total;
}

}  // namespace velde
