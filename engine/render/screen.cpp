/*
 * Holds two process-wide settings: where the screen size comes from, and the callbacks that draw
 * on top of the cameras' picture. A size read prefers the installed source and falls back to the
 * stored fixed size.
 */
#include "engine/render/screen.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    // A source that reports 0 by 0 yields 1 by 1 here.
    s.width = std::max(s.width, 1);
    s.height = std::max(s.height, 1);
    return s;
}

void RenderScreen::SetSize(int width, int height) {
    Source() = nullptr;
    fixed_size = {width, height};
}

void RenderScreen::SetSource(std::function<ScreenSize()> source) { Source() = std::move(source); }

namespace {
std::vector<std::pair<int, std::function<void(Image&)>>>& Overlays() {
    static std::vector<std::pair<int, std::function<void(Image&)>>> overlays;
    return overlays;
}
}  // namespace

int ScreenOverlays::Add(std::function<void(Image&)> draw) {
    static int next = 0;
    Overlays().emplace_back(++next, std::move(draw));
    return next;
}

void ScreenOverlays::Remove(int id) {
    auto& list = Overlays();
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& e) { return e.first == id; }), list.end());
}

void ScreenOverlays::DrawAll(Image& screen) {
    // A copy: an overlay may remove itself.
    const auto list = Overlays();
    // Working from the copy, an overlay removed by an earlier one still draws in this pass, and
    // one added now waits for the next.
    for (const auto& [id, draw] : list) draw(screen);
}

}  // namespace velde
