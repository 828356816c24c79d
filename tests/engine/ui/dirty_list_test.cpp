// Graphics queued for the frame's rebuild and destroyed before it: the rebuild skips them,
// whether they are only marked destroyed or already freed.
#include "tests/engine/ui/ui_fixture.h"

#include "engine/core/destroy.h"

namespace velde::test {
namespace {

TEST_F(UITest, DestroyedGraphicsLeaveTheRebuildQueue) {
    ui::Canvas* canvas = MakeCanvas();
    ui::Image* kept = MakeImage("Kept", canvas->transform(), 0, 0, 10, 10, false);
    ui::Image* freed = MakeImage("Freed", canvas->transform(), 10, 0, 10, 10, false);
    ui::Image* marked = MakeImage("Marked", canvas->transform(), 20, 0, 10, 10, false);
    ui::Graphic::RebuildDirtyGraphics();
    for (ui::Image* image : {kept, freed, marked}) image->SetColor({1, 0, 0, 1});
    EXPECT_EQ(ui::Graphic::dirtyCount(), 3u);
    DestroyImmediate(freed->sceneObject());  // freed at once between frames
    Destroy(marked->sceneObject());          // gone at the end of the next frame
    Frame({});
    EXPECT_EQ(ui::Graphic::dirtyCount(), 0u);
    EXPECT_FALSE(kept->dirty());
    EXPECT_EQ(kept->mesh().vertices.at(0).color, (Color32{255, 0, 0, 255}));
    kept->SetColor({0, 1, 0, 1});
    DestroyImmediate(kept->sceneObject());
    EXPECT_EQ(ui::Graphic::RebuildDirtyGraphics(), 0);
}

}  // namespace
}  // namespace velde::test
