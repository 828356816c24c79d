#pragma once
// Textures: pictures materials sample. Texture2D and Sprite come from PNG or JPEG entries of
// bundles; RenderTexture is a camera's target (and a texture another camera can draw).

#include "engine/content/asset.h"
#include "engine/render/image.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velde {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror, MirrorOnce };

class Texture : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.Texture";

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    const Image& image() const { return image_; }
    Image& image() { return image_; }

    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

    // The colour at texture coordinates uv (0..1 across, origin bottom left).
    Color Sample(glm::vec2 uv) const;

protected:
    Texture(std::string name, std::string typeName, std::string assetPath) :
        Asset(std::move(name), std::move(typeName), std::move(assetPath), {}) {}
    Image image_;
};

class Texture2D : public Texture {
public:
    static constexpr std::string_view kTypeName = "Velde.Texture";
    Texture2D(int width, int height, std::string name = {}, std::string assetPath = {});

    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    // Replaces the contents with a decoded PNG or JPEG; false (contents kept) when it does not decode.
    bool LoadImage(const std::string& bytes, std::string* error = nullptr);
};

// A rectangle of a texture with a pivot; made from a texture entry (the whole picture).
class Sprite : public Asset {
public:
    static constexpr std::string_view kTypeName = "Velde.Sprite";
    Sprite(std::string name, std::string assetPath, std::shared_ptr<Texture2D> texture, glm::vec4 rect,
           glm::vec2 pivot, float pixelsPerUnit);

    Texture2D* texture() const { return texture_.get(); }
    glm::vec4 rect() const { return rect_; }  // x, y, width, height in pixels
    glm::vec2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixels_per_unit_; }
    // Edges kept unstretched when the sprite is drawn sliced: left, bottom, right, top in pixels.
    glm::vec4 border{0.0f};

private:
    std::shared_ptr<Texture2D> texture_;
    glm::vec4 rect_;
    glm::vec2 pivot_;
    float pixels_per_unit_;
};

enum class RenderTextureFormat { ARGB32, Depth, ARGBHalf, RFloat, RGB565, R8, Default };
enum class GraphicsFormat {
    None,
    R8G8B8A8_UNorm,
    D16_UNorm,
    D24_UNorm_S8_UInt,
    R16G16B16A16_SFloat,
    R32_SFloat,
    R16G16B16A16_UNorm,
    RGBA_ASTC4X4_UNorm,
    RGBA_ASTC4X4_UFloat,
};

// What a render texture is made of. A colour format of None makes a depth-only texture; a
// depth format of None makes one without depth.
struct RenderTextureDescriptor {
    int width = 1;
    int height = 1;
    GraphicsFormat graphicsFormat = GraphicsFormat::R8G8B8A8_UNorm;
    GraphicsFormat depthStencilFormat = GraphicsFormat::D16_UNorm;
    bool autoGenerateMips = true;
    int msaaSamples = 1;
};

// What the headless host can draw into: 8-bit RGBA colour and a 16-bit depth buffer.
class SystemInfo {
public:
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static bool IsFormatSupported(GraphicsFormat format);
};

class RenderTexture : public Texture {
public:
    static constexpr std::string_view kTypeName = "Velde.RenderTexture";
    // Sizes are at least 1; an unsupported format is refused by Create().
    RenderTexture(int width, int height, int depthBits = 16, RenderTextureFormat format = RenderTextureFormat::ARGB32);

    int depth() const { return depth_bits_; }
    RenderTextureFormat format() const { return format_; }
    bool IsCreated() const { return created_; }
    // The colour format it was made with (None for a depth-only texture).
    GraphicsFormat graphicsFormat() const;
    // Sampling and drawing settings the headless rasteriser keeps but does not apply: it samples
    // without anisotropy, draws one sample per pixel and makes no mipmaps.
    int anisoLevel = 1;
    int antiAliasing = 1;
    bool autoGenerateMips = false;
    // Allocates the pixels; false (with an error line) for a format this host cannot draw.
    bool Create();
    void Release();
    // The depth values of the last camera that drew into it (0 near .. 1 far).
    std::vector<float>& depthBuffer() { return depth_; }

    // The pool: a texture of the same size, depth and format released earlier is handed out
    // again; ReleaseTemporary gives one back. Null for an unsupported format.
    static RenderTexture* GetTemporary(int width, int height, int depthBits = 16,
                                       RenderTextureFormat format = RenderTextureFormat::ARGB32);
    // The same from a description; null (with an error line) for formats this host cannot draw.
    static RenderTexture* GetTemporary(const RenderTextureDescriptor& descriptor);
    static void ReleaseTemporary(RenderTexture* texture);
    // Textures in the pool: handed out, and idle.
    static int temporaryInUseCount();
    static int temporaryIdleCount();
    // Frees the idle textures of the pool.
    static void ReleaseIdleTemporaries();

private:
    int depth_bits_;
    RenderTextureFormat format_;
    bool created_ = false;
    std::vector<float> depth_;
};

}  // namespace velde
