#pragma once
// Text: a font asset and the graphic that draws a string with it.
//
// Fonts are TrueType or OpenType files (".ttf", ".otf"; of a collection, the first face).
// Without a font of its own a text uses the built-in default font (the system's DejaVu Sans);
// characters a font lacks are taken from the built-in CJK font (the system's WenQuanYi Micro
// Hei). HarfBuzz shapes each run of one font and colour; FreeType draws the glyphs, which each
// font keeps in an atlas texture of its own (per pixel size). Rich text: <color=#rrggbb> or
// <color=#rrggbbaa> ... </color>, nested; any other markup is shown as written. Lines break at
// "\n" and, when the text wraps (the default), where a word or a CJK character would pass the
// rectangle's right edge.

#include "engine/content/asset.h"
#include "engine/core/enum_description.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace velde::ui {

struct FontFace;

class Font : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.Font";
    ~Font() override;

    // From the bytes of a font file; null with the reason in *error when FreeType cannot read it.
    static std::unique_ptr<Font> FromBytes(std::string bytes, std::string name, std::string assetPath,
                                           std::string* error);
    // The built-in default font; null (after one error line) when its file is missing.
    static Font* Default();

    // One shaped glyph: which face of the chain, its glyph index, where its origin is.
    struct Glyph {
        int face = 0;
        uint32_t index = 0;
        float x = 0;  // pen position on the line
        float advance = 0;
        int color = -1;  // index into the run colours, -1: the text's colour
    };
    struct LineMetrics {
        float ascender = 0, descender = 0, height = 0;
    };
    // Shapes codepoints (one line) at a pixel size: glyphs in order with pen positions; colour
    // indices per codepoint are carried over.
    std::vector<Glyph> Shape(const std::vector<uint32_t>& codepoints, const std::vector<int>& colors, int size);
    LineMetrics Metrics(int size);

    // Where a glyph's picture is in the atlas (drawn into it on first use).
    struct AtlasGlyph {
        int x = 0, y = 0, width = 0, height = 0;  // atlas pixels (row 0 at the bottom)
        int left = 0, top = 0;                    // from the pen position to the bitmap's top left
        bool ok = false;
    };
    const AtlasGlyph& GetGlyph(int face, uint32_t index, int size);
    Texture2D* atlas() { return atlas_.get(); }
    // Atlas size (square).
    static constexpr int kAtlasSize = 1024;

private:
    Font(std::string name, std::string assetPath);
    std::vector<std::shared_ptr<FontFace>> faces_;  // this font, then the fallback
    std::shared_ptr<Texture2D> atlas_;
    std::map<std::tuple<int, uint32_t, int>, AtlasGlyph> glyphs_;
    int shelf_x_ = 1, shelf_y_ = 1, shelf_h_ = 0;
    bool atlas_full_logged_ = false;
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class Text : public Graphic {
public:
    const std::string& text() const { return text_; }
    void SetText(std::string text);
    Font* font() const { return font_.get(); }
    void SetFont(Font* font);
    int fontSize() const { return font_size_; }
    void SetFontSize(int size);
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor a);
    bool supportRichText() const { return rich_text_; }
    void SetSupportRichText(bool on);
    HorizontalWrapMode horizontalOverflow() const { return horizontal_overflow_; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    float lineSpacing() const { return line_spacing_; }
    void SetLineSpacing(float spacing);

    // The font drawn with: its own or the default.
    Font* activeFont() const;
    const Texture* mainTexture() const override;
    // The widest line's width and the block's height in canvas units, without wrapping.
    float preferredWidth();
    float preferredHeight();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    struct Layout;
    Ref<Font> font_;
    std::string text_;
    int font_size_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    bool rich_text_ = true;
    float line_spacing_ = 1.0f;
    HorizontalWrapMode horizontal_overflow_ = HorizontalWrapMode::Wrap;
};

// Splits rich text into codepoints with a colour index each (-1: none) and the colours.
void ParseRichText(const std::string& text, bool rich, std::vector<uint32_t>& codepoints, std::vector<int>& colorIndex,
                   std::vector<Color32>& colors);

}  // namespace velde::ui

template <>
struct velde::EnumDescription<velde::ui::HorizontalWrapMode> {
    using E = velde::ui::HorizontalWrapMode;
    static constexpr EnumEntry<E> entries[] = {{E::Wrap, "Wrap"}, {E::Overflow, "Overflow"}};
};
template <>
struct velde::EnumDescription<velde::ui::TextAnchor> {
    using E = velde::ui::TextAnchor;
    static constexpr EnumEntry<E> entries[] = {
        {E::UpperLeft, "UpperLeft"},   {E::UpperCenter, "UpperCenter"},   {E::UpperRight, "UpperRight"},
        {E::MiddleLeft, "MiddleLeft"}, {E::MiddleCenter, "MiddleCenter"}, {E::MiddleRight, "MiddleRight"},
        {E::LowerLeft, "LowerLeft"},   {E::LowerCenter, "LowerCenter"},   {E::LowerRight, "LowerRight"}};
};
