#pragma once
// Short forms of frequent engine tasks for the scripts: layer masks, the bit operations the
// script language lacks, and a render texture from the engine's pool. They hold no state. The
// waitable loads and the UI canvas lookup of the same script class reach the managers and the
// UI root and live with the UI (framework/ui/ui_helpers.h).

#include "engine/render/texture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Framework {

class API {
public:
    // The mask with the named layers' bits set (AddLayerMask) or cleared (RemoveLayerMask);
    // names of no layer change nothing.
    static int32_t AddLayerMask(int32_t originalLayerMask, const std::vector<std::string>& layerNames);
    static int32_t RemoveLayerMask(int32_t originalLayerMask, const std::vector<std::string>& layerNames);

    // 32-bit operations; the shift count is taken modulo 32.
    static int32_t BitAnd(int32_t a, int32_t b) { return a & b; }
    static int32_t BitLshift(int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31u));
    }

    // What CreateRenderTexture asks the pool for: width x height, no mipmaps, the first colour
    // format the device can draw into of RGBA ASTC 4x4 (unsigned normalised, then unsigned
    // float), R8G8B8A8 and R16G16B16A16 (unsigned normalised), else none; 16-bit depth, else
    // 24-bit depth with stencil, else none.
    static velde::RenderTextureDescriptor RenderTextureDescriptorFor(int width, int height);
    // A temporary render texture of that description (depth only when no colour format
    // qualifies), bilinear, clamped, without anisotropy or multisampling; the scripts give it
    // back with RenderTexture.ReleaseTemporary. Null (with the pool's error line) when the pool
    // cannot make it.
    static velde::RenderTexture* CreateRenderTexture(int width, int height);
};

// What exists only in the content editor.
class EditorUtils {
public:
    // The editor lists files; at run time there is no listing (nil for the scripts).
    static std::optional<std::vector<std::string>> GetFileNamesByPath(const std::string& path,
                                                                      const std::string& searchPattern);
};

}  // namespace Framework
