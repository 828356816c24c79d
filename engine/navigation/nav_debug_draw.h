#pragma once
// Debug pictures of the navigation: the polygons of every registered mesh (filled, with their
// edges) and the current path of every agent, drawn over an image as a camera sees them.
// Recast's debug-draw interface feeds the rasteriser; nothing is depth-tested, so the mesh
// shows through what stands on it.

namespace velde {

class Camera;
class Image;

void DrawNavigation(Image& image, const Camera& camera);

}  // namespace velde
