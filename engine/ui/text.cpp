/*
 * Turns a string into textured quads. ParseRichText splits it into codepoints and colours,
 * Text::Layout breaks these into lines, Font::Shape gives each line its glyphs and pen positions,
 * and OnPopulateMesh places one quad per visible glyph. Font::GetGlyph draws a glyph into the
 * font's atlas the first time it is asked for, so the atlas fills up while meshes are built. Sizes
 * are whole pixels, and each size has its own face, metrics and atlas entries. The fallback face
 * is shared by the fonts, while each font owns its atlas.
 */
#include "engine/ui/text.h"

#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace velde::ui {

namespace {

constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFallbackFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// One FreeType library serves all faces. It is created on first use and not released, so faces
// destroyed late in the program still have it.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) Log::Error("FreeType could not be initialised");
        return l;
    }();
    return library;
}

bool ReadFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

// One font file, with a FreeType face and a HarfBuzz font per pixel size (a face has one size
// at a time).
struct FontFace {
    // FreeType reads a memory face straight from this buffer without copying it, so the bytes must
    // stay unchanged while a face is open. The destructor's body closes the faces before the
    // members are destroyed.
    std::string bytes;
    struct Sized {
        FT_Face face = nullptr;
        hb_font_t* hb = nullptr;
    };
    FT_Face probe = nullptr;  // for coverage
    std::map<int, Sized> sizes;

    ~FontFace() {
        for (auto& [size, s] : sizes) {
            if (s.hb) hb_font_destroy(s.hb);
            if (s.face) FT_Done_Face(s.face);
        }
        if (probe) FT_Done_Face(probe);
    }

    static std::shared_ptr<FontFace> Open(std::string bytes, std::string* error) {
        auto f = std::make_shared<FontFace>();
        f->bytes = std::move(bytes);
        if (!Library() || FT_New_Memory_Face(Library(), reinterpret_cast<const FT_Byte*>(f->bytes.data()),
                                             FT_Long(f->bytes.size()), 0, &f->probe) != 0) {
            // Keeps the destructor from closing a face that was not opened.
            f->probe = nullptr;
            if (error) *error = "not a font FreeType can read";
            return nullptr;
        }
        return f;
    }

    bool Covers(uint32_t cp) const { return FT_Get_Char_Index(probe, cp) != 0; }

    // Opens a face for the size on first use and keeps it. Map nodes do not move, so a returned
    // pointer stays valid when more sizes are added. Null means the face could not be opened; that
    // is not remembered, so the next call tries again.
    Sized* At(int size) {
        auto it = sizes.find(size);
        if (it != sizes.end()) return &it->second;
        Sized s;
        if (FT_New_Memory_Face(Library(), reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                               &s.face) != 0)
            return nullptr;
        // Must come before the HarfBuzz font is made, which takes its scale from the face's
        // current size. A width of 0 means the same as the height.
        FT_Set_Pixel_Sizes(s.face, 0, FT_UInt(size));
        // The HarfBuzz font holds its own reference to the face, which is why the destructor
        // releases both.
        s.hb = hb_ft_font_create_referenced(s.face);
        return &sizes.emplace(size, s).first->second;
    }
};

namespace {

// Loaded once, and a failure is remembered too: later calls get the same null, and fonts then have
// a chain of one face.
std::shared_ptr<FontFace> Fallback() {
    static std::shared_ptr<FontFace> fallback = [] {
        std::string bytes;
        if (!ReadFile(kFallbackFontFile, bytes)) {
            Log::Warning("The CJK font {0} is missing: characters the fonts lack are drawn as boxes", kFallbackFontFile);
            return std::shared_ptr<FontFace>();
        }
        return FontFace::Open(std::move(bytes), nullptr);
    }();
    return fallback;
}

}  // namespace

Font::Font(std::string name, std::string assetPath) :
    Asset(std::move(name), std::string(kTypeName), std::move(assetPath), {}) {}

Font::~Font() = default;

std::unique_ptr<Font> Font::FromBytes(std::string bytes, std::string name, std::string assetPath, std::string* error) {
    auto face = FontFace::Open(std::move(bytes), error);
    if (!face) return nullptr;
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<Font> font(new Font(std::move(name), std::move(assetPath)));
    font->faces_.push_back(std::move(face));
    // The order matters: Shape takes the first face that covers a character, Metrics reads face 0,
    // and Glyph::face and the atlas keys are indices into this list.
    if (auto fb = Fallback()) font->faces_.push_back(std::move(fb));
    font->atlas_ = std::make_shared<Texture2D>(kAtlasSize, kAtlasSize, font->name() + " Atlas");
    // White even where transparent, so bilinear filtering at a glyph's edge blends alpha alone and
    // does not darken the colour.
    font->atlas_->image().Resize(kAtlasSize, kAtlasSize, Color32{255, 255, 255, 0});
    font->atlas_->filterMode = FilterMode::Bilinear;
    font->atlas_->wrapMode = TextureWrapMode::Clamp;
    return font;
}

// Tried once per run: after a failure each later call returns null without reading the file or
// logging again.
Font* Font::Default() {
    static std::unique_ptr<Font> font = [] {
        std::string bytes, error;
        if (!ReadFile(kDefaultFontFile, bytes)) {
            Log::Error("The default font {0} is missing: texts without a font are not drawn", kDefaultFontFile);
            return std::unique_ptr<Font>();
        }
        auto f = FromBytes(std::move(bytes), "Default", "", &error);
        if (!f) Log::Error("The default font {0} cannot be read: {1}", kDefaultFontFile, error);
        return f;
    }();
    return font.get();
}

// FreeType gives these in 1/64 pixel, so 832 means 13 pixels. They come from the font's own face
// even for lines with fallback glyphs, which keeps line heights equal. Without a usable face they
// are all zero.
Font::LineMetrics Font::Metrics(int size) {
    LineMetrics m;
    FontFace::Sized* s = faces_.empty() ? nullptr : faces_[0]->At(size);
    if (!s) return m;
    m.ascender = float(s->face->size->metrics.ascender) / 64.0f;
    m.descender = float(s->face->size->metrics.descender) / 64.0f;
    m.height = float(s->face->size->metrics.height) / 64.0f;
    return m;
}

// Cuts the line into runs of one face and one colour, shapes each and carries the pen on from run
// to run. With a font that lacks CJK, two Latin letters, a CJK character and another letter make
// three runs. colors needs an entry for each codepoint.
std::vector<Font::Glyph> Font::Shape(const std::vector<uint32_t>& cps, const std::vector<int>& colors, int size) {
    std::vector<Glyph> out;
    if (faces_.empty() || cps.empty()) return out;
    // The face of each codepoint: the first of the chain that has it.
    auto faceOf = [&](uint32_t cp) {
        for (size_t i = 0; i < faces_.size(); ++i)
            if (faces_[i]->Covers(cp)) return int(i);
        // No face has it: face 0 then draws its own missing-glyph picture.
        return 0;
    };
    // One buffer is reused by all calls of all fonts, so two threads must not shape at the same
    // time.
    static hb_buffer_t* buffer = hb_buffer_create();
    float pen = 0;
    size_t start = 0;
    while (start < cps.size()) {
        const int face = faceOf(cps[start]);
        const int color = colors[start];
        size_t end = start + 1;
        while (end < cps.size() && colors[end] == color && faceOf(cps[end]) == face) ++end;
        FontFace::Sized* s = faces_[size_t(face)]->At(size);
        if (s) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_codepoints(buffer, cps.data() + start, int(end - start), 0, int(end - start));
            // Clearing the buffer also dropped its script, direction and language. They are
            // guessed anew from each run, and hb_shape needs them.
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(s->hb, buffer, nullptr, 0);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
            for (unsigned i = 0; i < n; ++i) {
                Glyph g;
                g.face = face;
                // After shaping this field holds a glyph index, no longer a character. Ligatures
                // and marks can make n differ from the run's length, so glyphs do not match
                // codepoints one to one.
                g.index = info[i].codepoint;
                g.x = pen + float(pos[i].x_offset) / 64.0f;
                g.advance = float(pos[i].x_advance) / 64.0f;
                g.color = color;
                pen += g.advance;
                out.push_back(g);
            }
        }
        start = end;
    }
    return out;
}

// Returns the cached entry, or draws the glyph and caches it. The reference stays valid as the map
// grows.
const Font::AtlasGlyph& Font::GetGlyph(int face, uint32_t index, int size) {
    const auto key = std::make_tuple(face, index, size);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    // Inserted before drawing, so a glyph that fails to load stays cached with ok false and is not
    // tried again.
    AtlasGlyph& g = glyphs_[key];
    FontFace::Sized* s = face >= 0 && size_t(face) < faces_.size() ? faces_[size_t(face)]->At(size) : nullptr;
    if (!s || FT_Load_Glyph(s->face, index, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = s->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = int(bm.width);
    g.height = int(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    if (g.width == 0 || g.height == 0) {
        g.ok = true;  // a space: nothing to draw
        return g;
    }
    // Shelves from the bottom, a pixel apart so filtering never reaches a neighbour.
    if (shelf_x_ + g.width + 1 > kAtlasSize) {
        // With shelf_x_ at 1020 a glyph 10 wide would need 1031 of 1024 pixels, so a new shelf
        // begins. Above a shelf that starts at row 1 and is 18 high, it starts at row 1 + 18 + 1 =
        // 20.
        shelf_x_ = 1;
        shelf_y_ += shelf_h_ + 1;
        shelf_h_ = 0;
    }
    // The second test catches a glyph too wide even for an empty shelf, counting the free pixel on
    // both sides. The entry stays cached with size 0 and ok false, so the mesh skips it.
    if (shelf_y_ + g.height + 1 > kAtlasSize || g.width + 2 > kAtlasSize) {
        if (!atlas_full_logged_) Log::Warning("The glyph atlas of font {0} is full: further glyphs are not drawn", name());
        atlas_full_logged_ = true;
        g.width = g.height = 0;
        return g;
    }
    g.x = shelf_x_;
    g.y = shelf_y_;
    shelf_x_ += g.width + 1;
    shelf_h_ = std::max(shelf_h_, g.height);
    Image& img = atlas_->image();
    for (int r = 0; r < g.height; ++r) {
        // Rows are pitch bytes apart, which can be more than the width. The bitmap's first row is
        // its top while the atlas counts from the bottom: a glyph 10 high at y 20 puts its first
        // row at 29.
        const unsigned char* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
        Color32* dst = img.row(g.y + g.height - 1 - r) + g.x;
        for (int c = 0; c < g.width; ++c) {
            // Coverage becomes alpha. Monochrome bitmaps pack eight pixels in a byte, highest bit
            // first: pixel 10 is in byte 1 under mask 0x20.
            uint8_t a = 0;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                a = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            else
                a = src[c];
            dst[c] = Color32{255, 255, 255, a};
        }
    }
    g.ok = true;
    return g;
}

// Fills cps and colorIndex in step, one entry per character shown. Each valid opening tag adds a
// colour, and the stack restores the outer one on closing: "a<color=#ff0000>b</color>c" gives the
// indices -1, 0, -1 and one colour.
void ParseRichText(const std::string& text, bool rich, std::vector<uint32_t>& cps, std::vector<int>& colorIndex,
                   std::vector<Color32>& colors) {
    cps.clear();
    colorIndex.clear();
    colors.clear();
    std::vector<int> stack;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    size_t i = 0;
    while (i < text.size()) {
        if (rich && text[i] == '<') {
            if (text.compare(i, 8, "<color=#") == 0) {
                const size_t close = text.find('>', i);
                // Counts the characters between '#' and '>'; a tag that is never closed counts 0
                // and fails the check below. A rejected tag falls through, so its '<' and what
                // follows are shown as text.
                const size_t digits = close == std::string::npos ? 0 : close - (i + 8);
                bool ok = digits == 6 || digits == 8;
                // Alpha stays 255 when the tag has six digits.
                uint8_t v[4] = {0, 0, 0, 255};
                for (size_t d = 0; ok && d < digits; d += 2) {
                    const int hi = hex(text[i + 8 + d]), lo = hex(text[i + 9 + d]);
                    ok = hi >= 0 && lo >= 0;
                    if (ok) v[d / 2] = uint8_t(hi * 16 + lo);
                }
                if (ok) {
                    colors.push_back({v[0], v[1], v[2], v[3]});
                    stack.push_back(int(colors.size()) - 1);
                    i = close + 1;
                    continue;
                }
            } else if (text.compare(i, 8, "</color>") == 0 && !stack.empty()) {
                // Only a closing tag that matches an open one is swallowed; with an empty stack it
                // is shown as text.
                stack.pop_back();
                i += 8;
                continue;
            }
        }
        // UTF-8; a broken sequence is one U+FFFD per byte.
        const auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        int len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 || (c >> 4) == 14 || (c >> 3) == 30) {
            len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            // Drops the length bits of the lead byte, then each following byte adds six bits. E4
            // B8 AD: 4, then 0x138, then 0x4E2D. The length is checked first, so a sequence cut
            // off by the end of the text is not read past it.
            uint32_t v = c & (0x3F >> (len - 1));
            bool ok = i + size_t(len) <= text.size();
            for (int k = 1; ok && k < len; ++k) {
                const auto cc = static_cast<unsigned char>(text[i + size_t(k)]);
                ok = (cc >> 6) == 2;
                v = (v << 6) | (cc & 0x3F);
            }
            if (ok) cp = v;
            else len = 1;
        }
        cps.push_back(cp);
        colorIndex.push_back(stack.empty() ? -1 : stack.back());
        i += size_t(len);
    }
}

// ----- Text -----

void Text::SetText(std::string text) {
    // Setting the same string again costs no mesh rebuild.
    if (text == text_) return;
    text_ = std::move(text);
    SetVerticesDirty();
}
void Text::SetFont(Font* font) {
    font_ = font;
    SetVerticesDirty();
}
void Text::SetFontSize(int size) {
    font_size_ = std::clamp(size, 1, 1000);
    SetVerticesDirty();
}
void Text::SetAlignment(TextAnchor a) {
    alignment_ = a;
    SetVerticesDirty();
}
void Text::SetSupportRichText(bool on) {
    rich_text_ = on;
    SetVerticesDirty();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    horizontal_overflow_ = mode;
    SetVerticesDirty();
}
void Text::SetLineSpacing(float spacing) {
    line_spacing_ = spacing;
    SetVerticesDirty();
}

Font* Text::activeFont() const { return font_ ? font_.get() : Font::Default(); }

// Must be the atlas of the same font OnPopulateMesh uses, as the quads' texture coordinates point
// into it.
const Texture* Text::mainTexture() const {
    Font* f = activeFont();
    return f ? f->atlas() : nullptr;
}

// The result of one layout pass. Build appends lines and widens width without resetting them, so
// each pass needs a fresh Layout.
struct Text::Layout {
    struct Line {
        std::vector<Font::Glyph> glyphs;
        float width = 0;
    };
    std::vector<Line> lines;
    std::vector<Color32> colors;
    Font::LineMetrics metrics;
    float width = 0, height = 0;

    // maxWidth > 0 wraps lines wider than it: after spaces, or between two CJK characters.
    void Build(Font& font, const std::string& text, bool rich, int size, float spacing, float maxWidth = 0) {
        std::vector<uint32_t> cps;
        std::vector<int> colorIndex;
        ParseRichText(text, rich, cps, colorIndex, colors);
        metrics = font.Metrics(size);
        auto addLine = [&](size_t from, size_t to) {
            while (to > from && cps[to - 1] == ' ') --to;  // a wrapped line ends without its spaces
            std::vector<uint32_t> lineCps(cps.begin() + ptrdiff_t(from), cps.begin() + ptrdiff_t(to));
            std::vector<int> lineColors(colorIndex.begin() + ptrdiff_t(from), colorIndex.begin() + ptrdiff_t(to));
            Line line;
            line.glyphs = font.Shape(lineCps, lineColors, size);
            // Takes the furthest glyph end, as offsets can place a glyph's end before that of an
            // earlier one.
            for (const auto& g : line.glyphs) line.width = std::max(line.width, g.x + g.advance);
            width = std::max(width, line.width);
            lines.push_back(std::move(line));
        };
        // From U+2E80 up, each codepoint is a piece of its own and may start a new line.
        auto wide = [](uint32_t cp) { return cp >= 0x2E80; };
        size_t start = 0;
        // Runs one step past the end to close the last line. An empty string therefore gives one
        // empty line, and "a\n" gives two.
        for (size_t i = 0; i <= cps.size(); ++i) {
            if (i < cps.size() && cps[i] != '\n') continue;
            if (maxWidth <= 0.0f) {
                addLine(start, i);
            } else {
                // Words (with their trailing spaces) and single CJK characters, laid greedily.
                size_t lineStart = start;
                float lineWidth = 0;
                size_t t = start;
                while (t < i) {
                    size_t end = t + 1;
                    // Takes a word up to its spaces or the next wide character, then its trailing
                    // spaces: "ab cd" splits into "ab " and "cd".
                    if (!wide(cps[t])) {
                        while (end < i && cps[end - 1] != ' ' && !wide(cps[end])) ++end;
                        while (end < i && cps[end] == ' ') ++end;
                    }
                    std::vector<uint32_t> word(cps.begin() + ptrdiff_t(t), cps.begin() + ptrdiff_t(end));
                    // w is the advance with trailing spaces, ink the width without them. The
                    // colour does not matter for measuring, so -1 is passed throughout.
                    float w = 0, ink = 0;
                    for (const auto& g : font.Shape(word, std::vector<int>(word.size(), -1), size)) {
                        w = std::max(w, g.x + g.advance);
                        if (g.advance > 0) ink = g.x + g.advance;
                    }
                    size_t spaces = end;
                    while (spaces > t && cps[spaces - 1] == ' ') --spaces;
                    // Shaped again without the spaces, so they cannot push a word over the edge. A
                    // piece of spaces alone is not reshaped.
                    if (spaces < end && spaces > t) {
                        std::vector<uint32_t> bare(cps.begin() + ptrdiff_t(t), cps.begin() + ptrdiff_t(spaces));
                        ink = 0;
                        for (const auto& g : font.Shape(bare, std::vector<int>(bare.size(), -1), size))
                            ink = std::max(ink, g.x + g.advance);
                    }
                    // With a limit of 100 and 60 used, a word of ink 38 and w 42 stays (98), and
                    // the next one breaks since 102 is used. The first test keeps a piece wider
                    // than the limit whole on a line of its own, without an empty line before it.
                    if (t > lineStart && lineWidth + ink > maxWidth) {
                        addLine(lineStart, t);
                        lineStart = t;
                        lineWidth = 0;
                    }
                    lineWidth += w;
                    t = end;
                }
                addLine(lineStart, i);
            }
            start = i + 1;
        }
        const float lineHeight = metrics.height * spacing;
        // Spacing counts between lines only. Three lines at line height 16, ascender 13 and
        // descender -3 give 32 + 16 = 48.
        height = lines.empty() ? 0.0f : lineHeight * float(lines.size() - 1) + (metrics.ascender - metrics.descender);
    }
};

// Runs a whole layout on each call, nothing is cached. Without a width limit only "\n" breaks
// lines.
float Text::preferredWidth() {
    Font* f = activeFont();
    if (!f) return 0;
    Layout l;
    l.Build(*f, text_, rich_text_, font_size_, line_spacing_);
    return l.width;
}

float Text::preferredHeight() {
    Font* f = activeFont();
    if (!f) return 0;
    Layout l;
    l.Build(*f, text_, rich_text_, font_size_, line_spacing_);
    return l.height;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    Font* font = activeFont();
    RectTransform* rt = rectTransform();
    if (!font || !rt || text_.empty()) return;
    const Rect r = rt->rect();
    Layout layout;
    // 0 would turn wrapping off, so a rectangle with no width still wraps, at 1.
    layout.Build(*font, text_, rich_text_, font_size_, line_spacing_,
                 horizontal_overflow_ == HorizontalWrapMode::Wrap ? std::max(r.width, 1.0f) : 0.0f);
    const int a = int(alignment_);
    // Relies on TextAnchor listing its values row by row, three to a row: MiddleRight is 5, so
    // column 2 and row 1.
    const int column = a % 3, row = a / 3;
    // y grows upwards and top is the block's upper edge. A block 40 high in the middle of a
    // rectangle 100 high starting at 0 runs from 70 down to 30.
    const float top = row == 0 ? r.yMax() : row == 1 ? r.y + (r.height + layout.height) * 0.5f : r.y + layout.height;
    const float lineHeight = layout.metrics.height * line_spacing_;
    const Color32 base = ToColor32(color());
    const float inv = 1.0f / float(Font::kAtlasSize);
    for (size_t li = 0; li < layout.lines.size(); ++li) {
        const auto& line = layout.lines[li];
        const float x0 = column == 0 ? r.x : column == 1 ? r.x + (r.width - line.width) * 0.5f : r.xMax() - line.width;
        // Whole units, so glyphs meet the pixels of an unscaled canvas.
        const float baseline = std::round(top - layout.metrics.ascender - lineHeight * float(li));
        const float left = std::round(x0);
        for (const auto& g : line.glyphs) {
            const Font::AtlasGlyph& ag = font->GetGlyph(g.face, g.index, font_size_);
            if (!ag.ok || ag.width == 0) continue;
            Color32 c = base;
            if (g.color >= 0) {
                c = layout.colors[size_t(g.color)];
                // A tag replaces the text's colour but is still scaled by its alpha, so fading the
                // text fades tagged parts too. Adding 127 rounds to nearest: 128 and 128 give
                // 16511 / 255 = 64.
                c.a = uint8_t((unsigned(c.a) * base.a + 127) / 255);
            }
            const float gx = left + std::round(g.x) + float(ag.left);
            // ag.top is the bitmap's upper edge above the baseline, so the quad hangs from gy down
            // to gy - h.
            const float gy = baseline + float(ag.top);
            // Atlas rows count from the bottom, so uv0 is the glyph's lower left corner and goes
            // with gy - h.
            const glm::vec2 uv0(float(ag.x) * inv, float(ag.y) * inv);
            const glm::vec2 uv1(float(ag.x + ag.width) * inv, float(ag.y + ag.height) * inv);
            const float w = float(ag.width), h = float(ag.height);
            const UIVertex quad[4] = {{{gx, gy - h, 0}, c, {uv0.x, uv0.y}},
                                      {{gx, gy, 0}, c, {uv0.x, uv1.y}},
                                      {{gx + w, gy, 0}, c, {uv1.x, uv1.y}},
                                      {{gx + w, gy - h, 0}, c, {uv1.x, uv0.y}}};
            vh.AddUIVertexQuad(quad);
        }
    }
}

}  // namespace velde::ui
