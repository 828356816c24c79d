#pragma once
// One triangle into a target: clip, project to pixels, cover by integer edge functions, depth
// test, perspective-correct colour and texture coordinates, optional texture and blending.
// Triangles with the same w at every vertex (screen-space and orthographic drawing) step their
// colour and texture coordinates linearly along each span, and read one texel per pixel where
// the texture lies texel for pixel on the screen.

#include "engine/render/raster/clip.h"
#include "engine/render/raster/target.h"

namespace velde {
class Texture;
}

namespace velde::raster {

enum class Cull { Back, Front, Off };

struct DrawState {
    const Texture* texture = nullptr;  // multiplies the colour when set
    bool blend = false;                // source alpha over the target
    bool depthTest = true;             // nearer or equal passes
    bool depthWrite = true;
    Cull cull = Cull::Back;            // fronts are clockwise on screen
};

// Pixels written (for tests and statistics).
int64_t DrawTriangle(Target& target, const ClipVertex v[3], const DrawState& state);

}  // namespace velde::raster
