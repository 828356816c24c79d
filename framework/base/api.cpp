/*
 * Turns layer names into bit masks and obtains temporary render textures in formats the device
 * supports. Both mask operations gather their bits in MaskOf, then merge them into the caller's
 * mask or clear them from it. CreateRenderTexture asks for what RenderTextureDescriptorFor
 * describes and sets the sampling state afterwards.
 */
#include "framework/base/api.h"

#include "engine/core/layers.h"

namespace Framework {

namespace {

int32_t MaskOf(const std::vector<std::string>& layerNames) {
    uint32_t mask = 0;
    for (const std::string& name : layerNames) {
        const int layer = velde::LayerMask::NameToLayer(name);
        // Shifting an unsigned 1 keeps bit 31 clear of signed overflow. Layers 0 and 3 give 1 | 8
        // = 9; an index out of range adds nothing.
        if (layer >= 0 && layer < velde::kLayerCount) mask |= 1u << unsigned(layer);
    }
    return static_cast<int32_t>(mask);
}

}  // namespace

int32_t API::AddLayerMask(int32_t originalLayerMask, const std::vector<std::string>& layerNames) {
    return originalLayerMask | MaskOf(layerNames);
}

int32_t API::RemoveLayerMask(int32_t originalLayerMask, const std::vector<std::string>& layerNames) {
    // Layers not named keep their bits: 13 with layer 2 removed is 13 & ~4 = 9.
    return originalLayerMask & ~MaskOf(layerNames);
}

velde::RenderTextureDescriptor API::RenderTextureDescriptorFor(int width, int height) {
    using velde::GraphicsFormat;
    using velde::SystemInfo;
    velde::RenderTextureDescriptor d;
    d.width = width;
    d.height = height;
    d.autoGenerateMips = false;
    d.graphicsFormat = GraphicsFormat::None;
    // The list order is the preference, and the first supported format ends the search.
    for (GraphicsFormat f : {GraphicsFormat::RGBA_ASTC4X4_UNorm, GraphicsFormat::RGBA_ASTC4X4_UFloat,
                             GraphicsFormat::R8G8B8A8_UNorm, GraphicsFormat::R16G16B16A16_UNorm})
        if (SystemInfo::IsFormatSupported(f)) {
            d.graphicsFormat = f;
            break;
        }
    if (SystemInfo::IsFormatSupported(GraphicsFormat::D16_UNorm))
        d.depthStencilFormat = GraphicsFormat::D16_UNorm;
    else if (SystemInfo::IsFormatSupported(GraphicsFormat::D24_UNorm_S8_UInt))
        d.depthStencilFormat = GraphicsFormat::D24_UNorm_S8_UInt;
    else
        d.depthStencilFormat = GraphicsFormat::None;
    return d;
}

velde::RenderTexture* API::CreateRenderTexture(int width, int height) {
    velde::RenderTexture* texture = velde::RenderTexture::GetTemporary(RenderTextureDescriptorFor(width, height));
    if (!texture) return nullptr;
    texture->anisoLevel = 0;
    texture->antiAliasing = 1;
    texture->filterMode = velde::FilterMode::Bilinear;
    texture->wrapMode = velde::TextureWrapMode::Clamp;
    return texture;
}

std::optional<std::vector<std::string>> EditorUtils::GetFileNamesByPath(const std::string&, const std::string&) {
    return std::nullopt;
}

}  // namespace Framework
