#include "engine/render/screen.h"

#include <algorithm>

namespace velde {

namespace {
ScreenSize fixed_size;
std::function<ScreenSize()>& Source() {
    static std::function<ScreenSize()> source;
    return source;
}
}  // namespace

ScreenSize RenderScreen::size() {
    ScreenSize s = Source() ? Source()() : fixed_size;
    s.width = std::max(s.width, 1);
    s.height = std::max(s.height, 1);
    return s;
}

void RenderScreen::SetSize(int width, int height) {
    Source() = nullptr;
    fixed_size = {width, height};
}

void RenderScreen::SetSource(std::function<ScreenSize()> source) { Source() = std::move(source); }

}  // namespace velde
