#pragma once
// One triangle into a target: clip, project to pixels, cover by integer edge functions, depth
// test, perspective-correct colour and texture coordinates, optional texture and blending.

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
