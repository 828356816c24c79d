#pragma once
// The size of the screen cameras without a target draw to. The render module does not know
// the device: the host tells it where the size comes from (the device's screen), tests set it.

#include <functional>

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

}  // namespace velde
