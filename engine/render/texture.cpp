/*
 * Implements textures as images in memory, plus a process-wide pool of temporary render textures.
 * The Texture2D and RenderTexture constructors size the pixels at once, at least 1 by 1, so Create
 * merely checks the format and marks the texture as created. The pool owns its textures:
 * GetTemporary lends out a raw pointer, ReleaseTemporary marks the entry idle for reuse, and
 * ReleaseIdleTemporaries destroys the idle ones. The descriptor overload translates its formats
 * and then goes through the same pool.
 */
#include "engine/render/texture.h"

#include "engine/render/texture_sample.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velde {

Color Texture::Sample(glm::vec2 uv) const { return detail::SampleImage(image_, filterMode, wrapMode, uv); }

Texture2D::Texture2D(int width, int height, std::string name, std::string assetPath) :
    Texture(std::move(name), std::string(kTypeName), std::move(assetPath)) {
    image_.Resize(std::max(width, 1), std::max(height, 1), Color32{255, 255, 255, 255});
}

Color Texture2D::GetPixel(int x, int y) const {
    // Reads outside the picture take the nearest edge pixel, whereas SetPixel ignores writes
    // there.
    return ToColor(image_.at(std::clamp(x, 0, width() - 1), std::clamp(y, 0, height() - 1)));
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    image_.set(x, y, ToColor32(c));
}

bool Texture2D::LoadImage(const std::string& bytes, std::string* error) {
    Image decoded;
    // Decoding into a temporary keeps the present picture intact on failure; on success the size
    // may change too.
    if (!DecodeImage(bytes, decoded, error)) return false;
    image_ = std::move(decoded);
    return true;
}

Sprite::Sprite(std::string name, std::string assetPath, std::shared_ptr<Texture2D> texture, glm::vec4 rect,
               glm::vec2 pivot, float pixelsPerUnit) :
    Asset(std::move(name), std::string(kTypeName), std::move(assetPath), {}),
    texture_(std::move(texture)),
    rect_(rect),
    pivot_(pivot),
    pixels_per_unit_(pixelsPerUnit) {}

bool SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat format) {
    return format == RenderTextureFormat::ARGB32 || format == RenderTextureFormat::Depth ||
           format == RenderTextureFormat::Default;
}

bool SystemInfo::IsFormatSupported(GraphicsFormat format) {
    return format == GraphicsFormat::R8G8B8A8_UNorm || format == GraphicsFormat::D16_UNorm;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format) :
    Texture("RenderTexture", std::string(kTypeName), {}), depth_bits_(depthBits), format_(format) {
    image_.Resize(std::max(width, 1), std::max(height, 1));
    wrapMode = TextureWrapMode::Clamp;
}

bool RenderTexture::Create() {
    // Depths of 0, 16 and 24 bits pass; other values are refused.
    if (!SystemInfo::SupportsRenderTextureFormat(format_) || (depth_bits_ != 0 && depth_bits_ != 16 && depth_bits_ != 24)) {
        Log::Error("RenderTexture {0}x{1}: this host draws into 8-bit RGBA with a 16-bit depth buffer only", width(),
                   height());
        return false;
    }
    created_ = true;
    return true;
}

// Drops the depth values and the created flag; the colour image keeps its size and pixels.
void RenderTexture::Release() {
    created_ = false;
    depth_.clear();
    depth_.shrink_to_fit();
}

namespace {

struct PoolEntry {
    // Held by pointer so that a texture lent out keeps its address when the vector grows or its
    // entries shift.
    std::unique_ptr<RenderTexture> texture;
    bool inUse = false;
};

std::vector<PoolEntry>& Pool() {
    static std::vector<PoolEntry> pool;
    return pool;
}

}  // namespace

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBits, RenderTextureFormat format) {
    // Clamped before the search, because stored textures have clamped sizes: a request for 0 by 0
    // must match an idle 1 by 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (auto& entry : Pool()) {
        RenderTexture& t = *entry.texture;
        if (!entry.inUse && t.width() == width && t.height() == height && t.depth_bits_ == depthBits &&
            t.format_ == format) {
            // The pixels are not cleared here, so the borrower sees what the last user left.
            entry.inUse = true;
            return &t;
        }
    }
    auto texture = std::make_unique<RenderTexture>(width, height, depthBits, format);
    // A refused texture is destroyed on return and does not enter the pool.
    if (!texture->Create()) return nullptr;
    texture->set_name("TempBuffer " + std::to_string(Pool().size()));
    Pool().push_back({std::move(texture), true});
    return Pool().back().texture.get();
}

GraphicsFormat RenderTexture::graphicsFormat() const {
    switch (format_) {
        // None stands for a depth-only texture, and the descriptor overload below maps it back to
        // Depth.
        case RenderTextureFormat::Depth: return GraphicsFormat::None;
        case RenderTextureFormat::ARGBHalf: return GraphicsFormat::R16G16B16A16_SFloat;
        case RenderTextureFormat::RFloat: return GraphicsFormat::R32_SFloat;
        default: return GraphicsFormat::R8G8B8A8_UNorm;
    }
}

RenderTexture* RenderTexture::GetTemporary(const RenderTextureDescriptor& d) {
    RenderTextureFormat format;
    switch (d.graphicsFormat) {
        case GraphicsFormat::R8G8B8A8_UNorm: format = RenderTextureFormat::ARGB32; break;
        case GraphicsFormat::None: format = RenderTextureFormat::Depth; break;
        default:
            Log::Error("RenderTexture {0}x{1}: this host draws into 8-bit RGBA with a 16-bit depth buffer only", d.width,
                       d.height);
            return nullptr;
    }
    int depthBits;
    switch (d.depthStencilFormat) {
        case GraphicsFormat::None: depthBits = 0; break;
        case GraphicsFormat::D16_UNorm: depthBits = 16; break;
        case GraphicsFormat::D24_UNorm_S8_UInt: depthBits = 24; break;
        default:
            Log::Error("RenderTexture {0}x{1}: the depth format is no depth format", d.width, d.height);
            return nullptr;
    }
    RenderTexture* texture = GetTemporary(d.width, d.height, depthBits, format);
    if (texture) {
        // Set on reused textures too, which may still carry the settings of an earlier borrower; a
        // sample count of 0 becomes 1.
        texture->autoGenerateMips = d.autoGenerateMips;
        texture->antiAliasing = std::max(d.msaaSamples, 1);
    }
    return texture;
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
    // The pointer is compared, not followed, so null matches no entry and returns without a
    // warning.
    for (auto& entry : Pool())
        if (entry.texture.get() == texture) {
            entry.inUse = false;
            return;
        }
    if (texture) Log::Warning("ReleaseTemporary: {0} did not come from GetTemporary", texture->name());
}

int RenderTexture::temporaryInUseCount() {
    return int(std::count_if(Pool().begin(), Pool().end(), [](const PoolEntry& e) { return e.inUse; }));
}

int RenderTexture::temporaryIdleCount() { return int(Pool().size()) - temporaryInUseCount(); }

void RenderTexture::ReleaseIdleTemporaries() {
    auto& pool = Pool();
    // Pointers to idle textures dangle after this; those to textures in use stay valid.
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const PoolEntry& e) { return !e.inUse; }), pool.end());
}

}  // namespace velde
