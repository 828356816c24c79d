// The UI against plain code doing the same sums:
//   routing one pointer through 1,000 raycast targets  vs  a loop of rect-contains tests;
//   rebuilding 1,000 dirty graphics                    vs  building their vertex arrays in a loop;
//   shaping and drawing 1,000 glyphs of text           vs  HarfBuzz and FreeType alone.
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/device/device.h"
#include "engine/render/image.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_draw.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/text.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace velde {
namespace {

constexpr int kTargets = 1000;
constexpr int kGlyphLines = 20;
constexpr int kGlyphsPerLine = 50;

// An overlay canvas of 400x300 pixels with 1,000 images of 10x10 in a 40x25 grid.
struct Grid {
    Engine engine{std::make_unique<ManualClock>()};
    ui::Canvas* canvas;
    ui::EventSystem* system;
    std::vector<ui::Image*> images;
    std::vector<Rect> rects;

    Grid() {
        ui::RegisterUITypes();
        Device::SetScreenSize(400, 300);
        RenderScreen::SetSize(400, 300);
        SceneObject* c = SceneObject::Create("Canvas");
        canvas = c->AddComponent<ui::Canvas>();
        c->AddComponent<ui::GraphicRaycaster>();
        system = SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        for (int i = 0; i < kTargets; ++i) {
            SceneObject* o = SceneObject::Create("Cell", c->transform());
            auto* rt = ui::EnsureRectTransform(*o);
            rt->SetAnchorMin({0, 0});
            rt->SetAnchorMax({0, 0});
            rt->SetPivot({0, 0});
            const float x = float(i % 40) * 10.0f, y = float(i / 40) * 10.0f;
            rt->SetAnchoredPosition({x, y});
            rt->SetSizeDelta({10, 10});
            images.push_back(o->AddComponent<ui::Image>());
            rects.push_back({x, y, 10, 10});
        }
        canvas->UpdateLayout();
        ui::Graphic::RebuildDirtyGraphics();
    }
};

void BM_RaycastAllThroughTargets(benchmark::State& state) {
    Grid grid;
    ui::PointerEventData e;
    e.position = {155, 125};
    std::vector<ui::RaycastResult> hits;
    for (auto _ : state) {
        grid.system->RaycastAll(e, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    if (hits.size() != 1) state.SkipWithError("expected one hit");
}
BENCHMARK(BM_RaycastAllThroughTargets);

// What RaycastAll works out on every call before it tests a single rectangle: the root
// canvases' layout and the drawing order of every graphic, both kept while nothing they are
// made of changes. The rest of its time is the pass over the order.
void BM_LayoutAndDrawOrderAlone(benchmark::State& state) {
    Grid grid;
    for (auto _ : state) {
        ui::Canvas::UpdateAllLayouts();
        benchmark::DoNotOptimize(ui::DrawOrder::Current()->data());
    }
}
BENCHMARK(BM_LayoutAndDrawOrderAlone);

// The walk the kept order saves: collecting the order of the 1,000 graphics afresh, which a
// raycast after a change of the hierarchy pays once.
void BM_DrawOrderWalk(benchmark::State& state) {
    Grid grid;
    for (auto _ : state) benchmark::DoNotOptimize(ui::DrawOrder::Collect().data());
}
BENCHMARK(BM_DrawOrderWalk);

// A raycast after a change each time: one cell hidden and shown again in turn.
void BM_RaycastAllAfterAChange(benchmark::State& state) {
    Grid grid;
    ui::PointerEventData e;
    e.position = {155, 125};
    std::vector<ui::RaycastResult> hits;
    SceneObject* cell = grid.images.front()->sceneObject();
    bool shown = true;
    for (auto _ : state) {
        shown = !shown;
        cell->SetActive(shown);
        grid.system->RaycastAll(e, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    if (hits.size() != 1) state.SkipWithError("expected one hit");
}
BENCHMARK(BM_RaycastAllAfterAChange);

void BM_RectContainsLoop(benchmark::State& state) {
    Grid grid;
    const glm::vec2 p{155, 125};
    for (auto _ : state) {
        int hit = -1;
        for (int i = int(grid.rects.size()) - 1; i >= 0; --i)
            if (grid.rects[size_t(i)].Contains(p)) {
                hit = i;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RectContainsLoop);

void BM_RebuildDirtyGraphics(benchmark::State& state) {
    Grid grid;
    float shade = 0;
    for (auto _ : state) {
        shade = shade > 0.5f ? 0.0f : 1.0f;
        for (ui::Image* image : grid.images) image->SetColor({shade, 1, 1, 1});
        benchmark::DoNotOptimize(ui::Graphic::RebuildDirtyGraphics());
    }
}
BENCHMARK(BM_RebuildDirtyGraphics);

void BM_VertexArraysLoop(benchmark::State& state) {
    Grid grid;
    std::vector<ui::UIMesh> meshes(grid.rects.size());
    float shade = 0;
    for (auto _ : state) {
        shade = shade > 0.5f ? 0.0f : 1.0f;
        const Color32 c = ToColor32({shade, 1, 1, 1});
        for (size_t i = 0; i < grid.rects.size(); ++i) {
            // The same quad the image builds, in its own space (pivot at the bottom left).
            const Rect r{0, 0, grid.rects[i].width, grid.rects[i].height};
            ui::UIMesh& m = meshes[i];
            m.vertices.clear();
            m.indices.clear();
            m.vertices.push_back({{r.x, r.y, 0}, c, {0, 0}});
            m.vertices.push_back({{r.x, r.yMax(), 0}, c, {0, 1}});
            m.vertices.push_back({{r.xMax(), r.yMax(), 0}, c, {1, 1}});
            m.vertices.push_back({{r.xMax(), r.y, 0}, c, {1, 0}});
            m.indices.insert(m.indices.end(), {0, 1, 2, 2, 3, 0});
        }
        benchmark::DoNotOptimize(meshes.data());
    }
}
BENCHMARK(BM_VertexArraysLoop);

std::string Lines() {
    std::string text;
    const std::string line = "The quick brown fox jumps over the lazy dog 012345";  // 50 glyphs
    for (int i = 0; i < kGlyphLines; ++i) text += line + (i + 1 < kGlyphLines ? "\n" : "");
    return text;
}

void BM_TextShapeAndDraw(benchmark::State& state) {
    Engine engine{std::make_unique<ManualClock>()};
    ui::RegisterUITypes();
    RenderScreen::SetSize(640, 480);
    SceneObject* c = SceneObject::Create("Canvas");
    c->AddComponent<ui::Canvas>();
    SceneObject* o = SceneObject::Create("Text", c->transform());
    auto* rt = ui::EnsureRectTransform(*o);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    auto* text = o->AddComponent<ui::Text>();
    text->SetFontSize(16);
    text->SetText(Lines());
    velde::Image screen(640, 480, Color32{0, 0, 0, 255});
    for (auto _ : state) {
        text->SetVerticesDirty();
        ui::DrawCanvases(screen);
        benchmark::DoNotOptimize(screen.data());
    }
    // 41 of each line's 50 characters have ink.
    if (text->mesh().vertices.size() / 4 != size_t(kGlyphLines) * 41) state.SkipWithError("not every glyph drawn");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphLines * kGlyphsPerLine);
}
BENCHMARK(BM_TextShapeAndDraw);

// The same lines shaped by HarfBuzz and each glyph drawn by FreeType and blended into the
// picture, white over what is there.
void BM_HarfBuzzAndFreeTypeAlone(benchmark::State& state) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("no font");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 16);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buf = hb_buffer_create();
    const std::string line = "The quick brown fox jumps over the lazy dog 012345";
    velde::Image screen(640, 480, Color32{0, 0, 0, 255});
    const int lineHeight = int(face->size->metrics.height >> 6), ascender = int(face->size->metrics.ascender >> 6);
    for (auto _ : state) {
        for (int l = 0; l < kGlyphLines; ++l) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, line.data(), int(line.size()), 0, int(line.size()));
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            int pen = 0;
            const int baseline = 480 - ascender - l * lineHeight;
            for (unsigned i = 0; i < n; ++i) {
                if (FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_RENDER) != 0) continue;
                const FT_Bitmap& bm = face->glyph->bitmap;
                const int x0 = (pen >> 6) + face->glyph->bitmap_left, top = baseline + face->glyph->bitmap_top;
                for (int r = 0; r < int(bm.rows); ++r) {
                    const int y = top - 1 - r;
                    if (y < 0 || y >= 480) continue;
                    Color32* row = screen.row(y);
                    for (int cx = 0; cx < int(bm.width); ++cx) {
                        const int x = x0 + cx;
                        if (x < 0 || x >= 640) continue;
                        const unsigned a = bm.buffer[r * bm.pitch + cx];
                        Color32& p = row[x];
                        p.r = uint8_t((255 * a + p.r * (255 - a)) / 255);
                        p.g = uint8_t((255 * a + p.g * (255 - a)) / 255);
                        p.b = uint8_t((255 * a + p.b * (255 - a)) / 255);
                    }
                }
                pen += pos[i].x_advance;
            }
        }
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphLines * kGlyphsPerLine);
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_HarfBuzzAndFreeTypeAlone);

}  // namespace
}  // namespace velde
