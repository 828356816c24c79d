#include "engine/render/texture.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace velde {

namespace {

// Wraps an integer texel coordinate into 0..size-1.
int WrapCoord(int i, int size, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return std::clamp(i, 0, size - 1);
        case TextureWrapMode::Mirror: {
            const int period = 2 * size;
            int m = i % period;
            if (m < 0) m += period;
            return m < size ? m : period - 1 - m;
        }
        case TextureWrapMode::MirrorOnce: {
            int m = i < 0 ? -i - 1 : i;
            return std::min(m, size - 1);
        }
        case TextureWrapMode::Repeat:
        default: {
            int m = i % size;
            return m < 0 ? m + size : m;
        }
    }
}

}  // namespace

Color Texture::Sample(glm::vec2 uv) const {
    const int w = image_.width(), h = image_.height();
    if (w == 0 || h == 0) return Color(1.0f);
    // Texel centres sit at half steps; fixed-point weights (8 bits) keep sampling exact.
    const float fx = uv.x * float(w) - 0.5f, fy = uv.y * float(h) - 0.5f;
    if (filterMode == FilterMode::Point) {
        const int x = WrapCoord(int(std::floor(fx + 0.5f)), w, wrapMode);
        const int y = WrapCoord(int(std::floor(fy + 0.5f)), h, wrapMode);
        return ToColor(image_.at(x, y));
    }
    const float flx = std::floor(fx), fly = std::floor(fy);
    const int x0 = int(flx), y0 = int(fly);
    const int ax = int((fx - flx) * 256.0f), ay = int((fy - fly) * 256.0f);
    const int xa = WrapCoord(x0, w, wrapMode), xb = WrapCoord(x0 + 1, w, wrapMode);
    const int ya = WrapCoord(y0, h, wrapMode), yb = WrapCoord(y0 + 1, h, wrapMode);
    const Color32 c00 = image_.at(xa, ya), c10 = image_.at(xb, ya), c01 = image_.at(xa, yb), c11 = image_.at(xb, yb);
    auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const int top = a * (256 - ax) + b * ax;
        const int bottom = c * (256 - ax) + d * ax;
        return float(top * (256 - ay) + bottom * ay) * (1.0f / (65536.0f * 255.0f));
    };
    return Color(mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
                 mix(c00.a, c10.a, c01.a, c11.a));
}

Texture2D::Texture2D(int width, int height, std::string name, std::string assetPath) :
    Texture(std::move(name), std::string(kTypeName), std::move(assetPath)) {
    image_.Resize(std::max(width, 1), std::max(height, 1), Color32{255, 255, 255, 255});
}

Color Texture2D::GetPixel(int x, int y) const {
    return ToColor(image_.at(WrapCoord(x, width(), TextureWrapMode::Clamp), WrapCoord(y, height(), TextureWrapMode::Clamp)));
}

void Texture2D::SetPixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    image_.set(x, y, ToColor32(c));
}

bool Texture2D::LoadImage(const std::string& bytes, std::string* error) {
    Image decoded;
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
    if (!SystemInfo::SupportsRenderTextureFormat(format_) || (depth_bits_ != 0 && depth_bits_ != 16 && depth_bits_ != 24)) {
        Log::Error("RenderTexture {0}x{1}: this host draws into 8-bit RGBA with a 16-bit depth buffer only", width(),
                   height());
        return false;
    }
    created_ = true;
    return true;
}

void RenderTexture::Release() {
    created_ = false;
    depth_.clear();
    depth_.shrink_to_fit();
}

namespace {

struct PoolEntry {
    std::unique_ptr<RenderTexture> texture;
    bool inUse = false;
};

std::vector<PoolEntry>& Pool() {
    static std::vector<PoolEntry> pool;
    return pool;
}

}  // namespace

RenderTexture* RenderTexture::GetTemporary(int width, int height, int depthBits, RenderTextureFormat format) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (auto& entry : Pool()) {
        RenderTexture& t = *entry.texture;
        if (!entry.inUse && t.width() == width && t.height() == height && t.depth_bits_ == depthBits &&
            t.format_ == format) {
            entry.inUse = true;
            return &t;
        }
    }
    auto texture = std::make_unique<RenderTexture>(width, height, depthBits, format);
    if (!texture->Create()) return nullptr;
    texture->set_name("TempBuffer " + std::to_string(Pool().size()));
    Pool().push_back({std::move(texture), true});
    return Pool().back().texture.get();
}

void RenderTexture::ReleaseTemporary(RenderTexture* texture) {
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
    pool.erase(std::remove_if(pool.begin(), pool.end(), [](const PoolEntry& e) { return !e.inUse; }), pool.end());
}

}  // namespace velde
