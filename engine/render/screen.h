#pragma once
// The size of the screen cameras without a target draw to. The render module does not know
// the device: the host tells it where the size comes from (the device's screen), tests set it.

#include <functional>

namespace velde {
class Image;
}

namespace velde {

struct ScreenSize {
    int width = 1080;
    int height = 1920;
};

class RenderScreen {
public:
    static ScreenSize size();
    // A fixed size (the source is forgotten).
    static void SetSize(int width, int height);
    // Asked each time the size is read; empty restores the fixed size.
    static void SetSource(std::function<ScreenSize()> source);
};

// What draws over the cameras' picture of the screen (the UI): called by DrawScreen after every
// camera, in the order added, with the picture at the screen's size. The render module knows
// nothing else of them.
class ScreenOverlays {
public:
    static int Add(std::function<void(Image&)> draw);
    static void Remove(int id);
    static void DrawAll(Image& screen);
};

}  // namespace velde
