// Graphics: the meshes images build (simple, sliced, filled, radial), outlines, dirty marking and
// the rebuild after LateUpdate, text shaping with rich-text colours and the CJK fallback.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/content/asset_types.h"
#include "engine/ui/text.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace velde::test {
namespace {

// Builds graphics on a canvas and checks the vertices, indices, colours and texture coordinates
// they produce. A test sets properties and reads mesh(), which already reflects them without a
// frame in between; only the rebuild test runs frames, to count how often a mesh is built. The
// shared sprite is 30 by 30 with a border of 10 on each side, so its slices fall on thirds of the
// texture. The text tests go on to markup, shaping, wrapping and the decoding of font files.
class GraphicsTest : public UITest {
protected:
    GraphicsTest() {
        canvas_ = MakeCanvas();
        texture_ = std::make_shared<Texture2D>(30, 30, "Frame");
        sprite_ = std::make_unique<Sprite>("Frame", "", texture_, glm::vec4(0, 0, 30, 30), glm::vec2(0.5f), 100.0f);
        sprite_->border = {10, 10, 10, 10};
    }
    // Sums half the absolute cross product of each triangle in x and y, so winding does not
    // matter. Overlapping triangles count twice, which is why a match with the rectangle's area
    // also shows that the pieces do not overlap. Writing i + 2 < size rather than size - 2 keeps
    // an empty mesh from wrapping the unsigned count.
    static float Area(const ui::UIMesh& m) {
        float area = 0;
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                            c = m.vertices[m.indices[i + 2]].position;
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        }
        return area;
    }
    ui::Canvas* canvas_;
    std::shared_ptr<Texture2D> texture_;
    std::unique_ptr<Sprite> sprite_;
};

TEST_F(GraphicsTest, SimpleAndSlicedImagesBuildTheirQuads) {
    ui::Image* image = MakeImage("Image", canvas_->transform(), 0, 0, 100, 60, false);
    EXPECT_EQ(image->mesh().vertices.size(), 4u);
    EXPECT_EQ(image->mesh().indices.size(), 6u);
    image->SetSprite(sprite_.get());
    image->SetType(ui::ImageType::Sliced);
    const ui::UIMesh& sliced = image->mesh();
    ASSERT_EQ(sliced.vertices.size(), 36u);  // nine quads
    // The corners keep their 10 pixels and the sprite's outer third.
    EXPECT_EQ(sliced.vertices[2].position, glm::vec3(10, 10, 0));
    EXPECT_NEAR(sliced.vertices[2].uv0.x, 1.0f / 3.0f, 1e-6);
    EXPECT_FLOAT_EQ(Area(sliced), 6000);
    // Leaves eight quads, 8 * 4 = 32 vertices. The lost centre is 100 - 20 wide and 60 - 20 high.
    image->SetFillCenter(false);
    EXPECT_EQ(image->mesh().vertices.size(), 32u);
    EXPECT_FLOAT_EQ(Area(image->mesh()), 6000 - 80 * 40);
    // Borders wider than the rectangle share it.
    image->rectTransform()->SetSizeDelta({10, 60});
    EXPECT_FLOAT_EQ(Area(image->mesh()), 10 * 60 - 0);
}

TEST_F(GraphicsTest, FilledImagesCoverTheirShareOfTheRectangle) {
    ui::Image* image = MakeImage("Image", canvas_->transform(), 0, 0, 80, 80, false);
    image->SetSprite(sprite_.get());
    image->SetType(ui::ImageType::Filled);
    struct Case {
        ui::FillMethod method;
        int origin;
        float amount;
    };
    // The radial amounts are chosen so that the share of the angle is also the share of the area.
    // An eighth of a turn from the bottom middle ends at a corner, a triangle of 40 * 40 / 2 =
    // 800, which is 6400 / 8. A tenth of a turn would cover about 581 rather than 640, so other
    // amounts would not fit this check.
    const Case cases[] = {{ui::FillMethod::Horizontal, 0, 0.3f}, {ui::FillMethod::Vertical, 1, 0.6f},
                          {ui::FillMethod::Radial90, 0, 0.5f},   {ui::FillMethod::Radial180, 2, 0.5f},
                          {ui::FillMethod::Radial360, 0, 0.125f}, {ui::FillMethod::Radial360, 1, 0.25f},
                          {ui::FillMethod::Radial360, 2, 0.75f},  {ui::FillMethod::Radial360, 3, 1.0f},
                          {ui::FillMethod::Radial360, 0, 0.0f}};
    for (const Case& c : cases) {
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillAmount(c.amount);
        EXPECT_NEAR(Area(image->mesh()), 6400 * c.amount, 1e-2) << int(c.method) << " " << c.origin << " " << c.amount;
    }
    // Radial 360 from the bottom, clockwise: the first eighth is between the bottom's middle and
    // the bottom left corner; counter-clockwise it is towards the bottom right.
    image->SetFillMethod(ui::FillMethod::Radial360);
    image->SetFillOrigin(0);
    image->SetFillAmount(0.125f);
    // The positions run from 0 to 80, so 40 is the middle; the small margin allows for rounding in
    // the angle.
    for (const auto& v : image->mesh().vertices) EXPECT_LE(v.position.x, 40.001f);
    image->SetFillClockwise(false);
    for (const auto& v : image->mesh().vertices) EXPECT_GE(v.position.x, 39.999f);
    // Texture coordinates follow the positions.
    for (const auto& v : image->mesh().vertices) EXPECT_NEAR(v.uv0.x, v.position.x / 80.0f, 1e-5);
}

TEST_F(GraphicsTest, AnOutlineDrawsFourShiftedCopiesBehindTheMesh) {
    ui::Image* image = MakeImage("Image", canvas_->transform(), 0, 0, 10, 10, false);
    auto* outline = image->sceneObject()->AddComponent<ui::Outline>();
    outline->effectDistance = {2, 3};
    // The distance above is a plain field, and writing it tells the graphic nothing; this call
    // comes after it so that the mesh is built with the new value.
    outline->Touch();
    const ui::UIMesh& m = image->mesh();
    // Four copies and the graphic make five quads: 5 * 4 vertices and 5 * 6 indices. The graphic's
    // own therefore start at vertex 16.
    ASSERT_EQ(m.vertices.size(), 20u);
    ASSERT_EQ(m.indices.size(), 30u);
    EXPECT_EQ(m.vertices[0].position, glm::vec3(2, 3, 0));
    EXPECT_EQ(m.vertices[0].color, (Color32{0, 0, 0, 128}));
    EXPECT_EQ(m.vertices[16].position, glm::vec3(0, 0, 0));  // the graphic itself last, on top
    EXPECT_EQ(m.vertices[16].color, (Color32{255, 255, 255, 255}));
    outline->SetEnabled(false);
    EXPECT_EQ(image->mesh().vertices.size(), 4u);
}

// Counts its rebuilds.
class CountingGraphic : public ui::Graphic {
public:
    int builds = 0;

protected:
    // Counts, then lets the base class build the real mesh, whose first vertex the test reads.
    void OnPopulateMesh(ui::VertexHelper& vh) override {
        ++builds;
        Graphic::OnPopulateMesh(vh);
    }
};

// Changes the graphic's colour three times in Update and once in LateUpdate.
struct Recolour : Behaviour {
    // Must be set before the next frame, since both callbacks use it unchecked.
    ui::Graphic* target = nullptr;
    float shade = 0.1f;
    void Update() override {
        for (int i = 0; i < 3; ++i) target->SetColor({shade, 0, 0, 1});
        shade += 0.1f;
    }
    // Runs after Update has raised the shade, so the first frame ends at 0.2 and the second at
    // 0.3.
    void LateUpdate() override { target->SetColor({0, shade, 0, 1}); }
};

TEST_F(GraphicsTest, ChangesInAFrameCostOneRebuildAfterLateUpdate) {
    SceneObject* o = SceneObject::Create("Counted", canvas_->transform());
    auto* g = o->AddComponent<CountingGraphic>();
    Frame({});
    EXPECT_EQ(g->builds, 1);
    EXPECT_FALSE(g->dirty());
    Frame({});
    EXPECT_EQ(g->builds, 1);  // nothing changed
    auto* r = o->AddComponent<Recolour>();
    r->target = g;
    Frame({});
    Frame({});
    // One build from before plus one for each of the two frames, although each frame sets the
    // colour four times.
    EXPECT_EQ(g->builds, 3);
    EXPECT_FALSE(g->dirty());
    EXPECT_EQ(ui::Graphic::dirtyCount(), 0u);
    // The green comes from LateUpdate. A rebuild any earlier in the frame would have kept the red
    // from Update.
    EXPECT_EQ(g->mesh().vertices[0].color, ToColor32(Color(0, 0.3f, 0, 1)));
    // A size change marks it too; a destroyed graphic in the list is skipped.
    ui::EnsureRectTransform(*o)->SetSizeDelta({10, 10});
    EXPECT_TRUE(g->dirty());
    r->SetEnabled(false);
    // The graphic is destroyed while still waiting for its rebuild, so the rebuild below must pass
    // over it and report none done. From here on o, g and r must not be used.
    DestroyImmediate(o);
    EXPECT_EQ(ui::Graphic::RebuildDirtyGraphics(), 0);
}

TEST_F(GraphicsTest, RichTextColourTagsNestAndOtherMarkupStays) {
    std::vector<uint32_t> cps;
    std::vector<int> idx;
    std::vector<Color32> colors;
    // Each code point gets an index into colors, or -1 for the text's own colour. The closing tag
    // returns to the enclosing colour, so d is 0 again after c's 1. Six digits give full alpha;
    // the last two of eight are the alpha, 0x80 = 128.
    ui::ParseRichText("a<color=#ff0000>b<color=#00ff0080>c</color>d</color><b>e", true, cps, idx, colors);
    EXPECT_EQ(std::u32string(cps.begin(), cps.end()), U"abcd<b>e");
    EXPECT_THAT(idx, ::testing::ElementsAre(-1, 0, 1, 0, -1, -1, -1, -1));
    EXPECT_THAT(colors, ::testing::ElementsAre(Color32{255, 0, 0, 255}, Color32{0, 255, 0, 128}));
    ui::ParseRichText("<color=#ff0000>x</color>", false, cps, idx, colors);
    // With rich text off the tags are plain characters: 15 + 1 + 8 = 24. The count also shows that
    // each call replaces what the vectors held.
    EXPECT_EQ(cps.size(), 24u);
    // Four digits are no colour, so both tags stay: 13 + 1 + 8 = 22 characters, then one CJK
    // character and the replacement character for the invalid byte.
    ui::ParseRichText("<color=#ff00>x</color>\xe4\xb8\xad\xff", true, cps, idx, colors);  // a bad colour stays text
    EXPECT_EQ(cps.size(), 24u);
    EXPECT_EQ(cps[22], 0x4E2Du);
    EXPECT_EQ(cps[23], 0xFFFDu);
}

TEST_F(GraphicsTest, TextShapesLatinAndTakesCJKFromTheFallback) {
    ui::Font* font = ui::Font::Default();
    ASSERT_NE(font, nullptr);
    const std::vector<uint32_t> cps{'H', 'i', 0x4E2D, 0x6587};
    const auto glyphs = font->Shape(cps, std::vector<int>(4, -1), 20);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].face, 0);
    EXPECT_EQ(glyphs[1].face, 0);
    // Face 0 is the font itself and face 1 its fallback. The x positions must keep growing where
    // the run changes face.
    EXPECT_EQ(glyphs[2].face, 1);
    EXPECT_EQ(glyphs[3].face, 1);
    EXPECT_NEAR(glyphs[3].advance, 20, 1);  // CJK glyphs are square
    for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_GT(glyphs[i].x, glyphs[i - 1].x);

    SceneObject* o = SceneObject::Create("Label", canvas_->transform());
    auto* rt = ui::EnsureRectTransform(*o);
    rt->SetSizeDelta({200, 100});
    auto* text = o->AddComponent<ui::Text>();
    text->SetFontSize(20);
    text->SetText("<color=#ff0000>R</color>W\n\xe4\xb8\xad");
    text->SetAlignment(ui::TextAnchor::MiddleCenter);
    const ui::UIMesh& m = text->mesh();
    // Three glyphs of four vertices each; neither the tags nor the line break makes a quad.
    ASSERT_EQ(m.vertices.size(), 12u);
    EXPECT_EQ(m.vertices[0].color, (Color32{255, 0, 0, 255}));
    EXPECT_EQ(m.vertices[4].color, (Color32{255, 255, 255, 255}));
    // The block is centred in the rectangle.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : m.vertices)
        minX = std::min(minX, v.position.x), maxX = std::max(maxX, v.position.x), minY = std::min(minY, v.position.y),
        maxY = std::max(maxY, v.position.y);
    // The origin is the middle of the 200 by 100 rectangle. The tolerance is there because glyph
    // quads do not fill their line evenly, more so in height.
    EXPECT_NEAR((minX + maxX) * 0.5f, 0, 3);
    EXPECT_NEAR((minY + maxY) * 0.5f, 0, 6);
    EXPECT_EQ(text->mainTexture(), font->atlas());
    text->SetAlignment(ui::TextAnchor::UpperLeft);
    for (const auto& v : text->mesh().vertices) {
        EXPECT_GE(v.position.x, -100);
        EXPECT_LE(v.position.y, 50);
    }
    EXPECT_GT(text->preferredWidth(), 20);
    EXPECT_GT(text->preferredHeight(), 40);
}

TEST_F(GraphicsTest, TextWrapsAtWordsAndBetweenCJKCharacters) {
    SceneObject* o = SceneObject::Create("Label", canvas_->transform());
    auto* rt = ui::EnsureRectTransform(*o);
    // Puts x = 0 at the left edge, so the right end of a row can be compared directly with the
    // width.
    rt->SetPivot({0, 0});
    auto* text = o->AddComponent<ui::Text>();
    text->SetFontSize(20);
    // Rows of glyph quads (tops more than half a line apart), and how far right any quad reaches.
    auto rows = [&](float& right) {
        std::set<float> tops;
        right = 0;
        const auto& v = text->mesh().vertices;
        for (size_t i = 0; i < v.size(); i += 4) {
            tops.insert(v[i + 1].position.y);
            right = std::max(right, v[i + 2].position.x);
        }
        size_t n = 0;
        float last = 1e9f;
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            // Goes from the highest top down and starts a row at a gap of more than 12. Letters of
            // different heights in one row lie closer than that; the huge start value makes the
            // first top count as a row.
            if (last - *it > 12) ++n;
            last = *it;
        }
        return n;
    };
    float right = 0;
    struct Case {
        const char* text;
        float width;
        size_t rows;
    };
    // Each CJK character is about 20 wide, so 65 holds three of the six and gives two rows without
    // any space to break at. The single word has no place to break and stays in one row, wider
    // than its 10 pixels.
    for (const Case& c : {Case{"wrap these words", 400, 1}, Case{"wrap these words", 100, 3},
                          Case{"\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87", 65, 2},
                          Case{"unbreakable", 10, 1}}) {
        rt->SetSizeDelta({c.width, 200});
        text->SetText(c.text);
        EXPECT_EQ(rows(right), c.rows) << c.text << " in " << c.width;
        // Single rows are left out because the unbreakable word is meant to run past the width.
        if (c.rows > 1) {
            EXPECT_LE(right, c.width) << c.text;
        }
    }
    text->SetHorizontalOverflow(ui::HorizontalWrapMode::Overflow);
    rt->SetSizeDelta({100, 200});
    text->SetText("wrap these words");
    EXPECT_EQ(rows(right), 1u);
    EXPECT_GT(right, 100);
}

TEST_F(GraphicsTest, FontsDecodeFromTheirFilesAndBadBytesAreRefused) {
    // The test relies on this system font being installed; without the file the bytes stay empty.
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    AssetSource src;
    src.assetPath = "Assets/Fonts/Body.ttf";
    src.typeName = ui::Font::kTypeName;
    src.bytes = bytes.str();
    EXPECT_EQ(AssetTypeRegistry::FindByExtension(".otf")->fullName, ui::Font::kTypeName);
    auto font = AssetTypeRegistry::Decode(ui::Font::kTypeName, src);
    // The cast gives null both for a failed decode and for an asset of another type, so one check
    // covers the two.
    ASSERT_NE(dynamic_cast<ui::Font*>(font.get()), nullptr);
    EXPECT_EQ(font->name(), "Body");
    LogCapture log;
    // The path stays as it was, and the logged message must name it.
    src.bytes = "not a font";
    EXPECT_EQ(AssetTypeRegistry::Decode(ui::Font::kTypeName, src), nullptr);
    EXPECT_EQ(log.Count("Assets/Fonts/Body.ttf: not a font"), 1u);
}

}  // namespace
}  // namespace velde::test
