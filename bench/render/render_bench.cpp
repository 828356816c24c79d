// Render costs, each beside what it stands in for:
//   - a 1080x1920 frame of 10,000 small lit triangles, of one full-screen textured quad (a
//     small texture stretched, and a screen-sized one texel for pixel), against memset of the
//     same frame buffer (the fill-rate floor);
//   - a frame of a 1,000-object scene of mesh renderers with no picture due, against the same
//     frame of 1,000 objects without render components (a frame with no picture costs nothing).

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace velde;

// Builds small scenes around one orthographic camera and times either drawing them to an image or
// running engine frames. The picture benchmarks fill a Scene with a mesh and material, then call
// SceneRenderer::DrawScreen directly, reusing one Image across iterations. The frame benchmarks
// call Engine::RunFrame instead and never ask for a picture themselves. Scene keeps the materials,
// mesh and texture alive, because components and materials are handed raw pointers to them.
constexpr int kWidth = 1080, kHeight = 1920;

// The engine is declared first so that it exists when the constructor body creates the camera
// object. Whatever a benchmark passes to Add as a raw pointer must stay alive while frames are
// drawn; the members here serve that purpose.
struct Scene {
    Engine engine{std::make_unique<ManualClock>()};
    std::vector<std::unique_ptr<Material>> materials;
    std::unique_ptr<Mesh> mesh;
    std::unique_ptr<Texture2D> texture;

    Scene() {
        RenderScreen::SetSize(kWidth, kHeight);
        SceneObject* cam = SceneObject::Create("Camera");
        cam->SetTag(Camera::kMainCameraTag);
        cam->transform()->SetPosition({0, 0, -10});
        auto* c = cam->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::SolidColor;
        c->orthographic = true;
        // This is half the view height, so the view is 20 units high and 20 * 1080 / 1920 = 11.25
        // wide, or 96 pixels per unit. The mesh sizes below depend on it.
        c->orthographicSize = 10;
    }

    void Add(Mesh* m, Material* material) {
        SceneObject* o = SceneObject::Create("Draw");
        o->AddComponent<MeshFilter>()->sharedMesh = m;
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    }
};

void BM_MemsetFrame(benchmark::State& state) {
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight);
    uint8_t value = 0;
    for (auto _ : state) {
        // The fill byte changes per iteration and wraps after 255. Together with the two calls
        // below, this keeps the compiler from dropping the writes as repeated or unread.
        std::memset(frame.data(), value++, frame.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // One frame is 1080 * 1920 * 4 = 8,294,400 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size() * 4));
}
BENCHMARK(BM_MemsetFrame)->Unit(benchmark::kMillisecond);

void BM_TenThousandLitTriangles(benchmark::State& state) {
    Scene scene;
    SceneObject::Create("Sun")->AddComponent<Light>()->type = LightType::Directional;
    scene.mesh = std::make_unique<Mesh>("Triangles");
    Mesh& m = *scene.mesh;
    // The loop appends indices to submeshes[0], so that entry must exist first.
    m.submeshes.resize(1);
    // 100 x 100 triangles of about 5 x 10 pixels spread over the screen (the view is 20 units high).
    const float size = 0.1f;
    for (int i = 0; i < 10'000; ++i) {
        // The remainder picks the column and the integer division the row: i = 250 gives column
        // 50, row 2, so x = 0 and y = -9.12. Steps of 0.108 and 0.19 exceed the triangle size of
        // 0.1, so neighbours do not overlap.
        const float x = -5.4f + 10.8f * float(i % 100) / 100.0f, y = -9.5f + 19.0f * float(i / 100) / 100.0f;
        // Read before the vertices are inserted, so the indices point at this triangle's own three
        // corners; for i = 2 they are 6, 7 and 8.
        const auto base = uint32_t(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {{x, y, 0}, {x, y + size, 0}, {x + size, y, 0}});
        // All three corners share one normal, tilted but facing back towards the camera at z =
        // -10.
        m.normals.insert(m.normals.end(), 3, glm::normalize(glm::vec3(0.3f, 0.2f, -1.0f)));
        m.submeshes[0].insert(m.submeshes[0].end(), {base, base + 1, base + 2});
    }
    scene.materials.push_back(std::make_unique<Material>(Shader::Find("Lit")));
    scene.Add(&m, scene.materials.back().get());
    Image image;
    RenderStats stats;
    for (auto _ : state) {
        stats = SceneRenderer::DrawScreen(image);
        benchmark::DoNotOptimize(image.data());
    }
    // These figures describe the last frame drawn, not a sum over iterations.
    state.counters["triangles"] = double(stats.triangles);
    state.counters["pixels"] = double(stats.pixels);
}
BENCHMARK(BM_TenThousandLitTriangles)->Unit(benchmark::kMillisecond);

// Draws one unlit quad covering the view, so that the texture's size is the only difference
// between the two benchmarks using it.
void FullScreenTexturedQuad(benchmark::State& state, int textureWidth, int textureHeight) {
    Scene scene;
    scene.texture = std::make_unique<Texture2D>(textureWidth, textureHeight);
    for (int y = 0; y < textureHeight; ++y)
        for (int x = 0; x < textureWidth; ++x)
            scene.texture->SetPixel(x, y, {float(x % 256) / 255.0f, float(y % 256) / 255.0f, 0.5f, 1});
    scene.materials.push_back(std::make_unique<Material>(Shader::Find("Unlit/Texture")));
    scene.materials.back()->SetMainTexture(scene.texture.get());
    // Takes a copy, because the next line scales the vertices in place and the built-in mesh must
    // keep its size.
    scene.mesh = std::make_unique<Mesh>(*BuiltinMesh("Quad"));
    for (auto& v : scene.mesh->vertices) v *= glm::vec3(11.25f, 20.0f, 1.0f);  // the whole view
    scene.Add(scene.mesh.get(), scene.materials.back().get());
    Image image;
    RenderStats stats;
    for (auto _ : state) {
        stats = SceneRenderer::DrawScreen(image);
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["pixels"] = double(stats.pixels);
}

// Here 65,536 texels cover 2,073,600 pixels, about 32 pixels per texel, while the screen-sized
// texture below has one texel for each pixel.
void BM_FullScreenTexturedQuad(benchmark::State& state) { FullScreenTexturedQuad(state, 256, 256); }
void BM_FullScreenTexelForPixelQuad(benchmark::State& state) { FullScreenTexturedQuad(state, kWidth, kHeight); }
BENCHMARK(BM_FullScreenTexturedQuad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenTexelForPixelQuad)->Unit(benchmark::kMillisecond);

// 1,000 objects, each with a Ticker so the frame has work of its own.
struct Ticker : Behaviour {
    int64_t ticks = 0;
    void Update() override { ++ticks; }
};

// Both variants keep the camera, the material and the tickers, so the difference in time comes
// from the mesh filters and renderers alone.
void FrameOfAThousand(benchmark::State& state, bool renderers) {
    Scene scene;
    scene.materials.push_back(std::make_unique<Material>(Shader::Find("Lit")));
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = SceneObject::Create("Object");
        o->AddComponent<Ticker>();
        if (renderers) {
            // The cast is needed because BuiltinMesh returns a const mesh and sharedMesh takes a
            // mutable one. The objects share this mesh, so it must not be modified through them.
            o->AddComponent<MeshFilter>()->sharedMesh = const_cast<Mesh*>(BuiltinMesh("Cube"));
            o->AddComponent<MeshRenderer>()->SetSharedMaterial(scene.materials.back().get());
        }
    }
    // Only the engine's frame is timed; unlike the benchmarks above, the loop makes no DrawScreen
    // call.
    for (auto _ : state) scene.engine.RunFrame();
}

void BM_FrameNoPictureWithRenderers(benchmark::State& state) { FrameOfAThousand(state, true); }
void BM_FrameWithoutRenderers(benchmark::State& state) { FrameOfAThousand(state, false); }
BENCHMARK(BM_FrameNoPictureWithRenderers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutRenderers)->Unit(benchmark::kMicrosecond);

}  // namespace
