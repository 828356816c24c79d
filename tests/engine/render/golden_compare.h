#pragma once
// Golden pictures: a picture the rasteriser drew against a committed one, per channel within
// a tolerance. With VELDE_UPDATE_GOLDEN=1 the picture becomes the new golden one instead. On a
// mismatch the picture and a difference image (differences magnified 16 times) are written to
// keptDir as <name>.png and <name>.diff.png, for a person to look at.

#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace velde::test {

// True when the picture was written as the new golden one (the caller then skips).
inline bool CompareWithGolden(const Image& shot, const std::string& goldenPath, const std::string& keptDir,
                              const std::string& name, int tolerance, bool withAlpha) {
    std::string error;
    if (std::getenv("VELDE_UPDATE_GOLDEN")) {
        EXPECT_TRUE(WritePngFile(shot, goldenPath, &error)) << error;
        return true;
    }
    Image golden;
    if (!ReadImageFile(goldenPath, golden, &error)) {
        ADD_FAILURE() << error << " (run with VELDE_UPDATE_GOLDEN=1 to make it)";
        return false;
    }
    if (golden.width() != shot.width() || golden.height() != shot.height()) {
        ADD_FAILURE() << "the golden picture is " << golden.width() << "x" << golden.height() << ", this one "
                      << shot.width() << "x" << shot.height();
        return false;
    }
    Image diff(shot.width(), shot.height());
    int worst = 0, off = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const Color32 s = shot.at(x, y), g = golden.at(x, y);
            const int dr = std::abs(s.r - g.r), dg = std::abs(s.g - g.g), db = std::abs(s.b - g.b);
            const int d = std::max({dr, dg, db, withAlpha ? std::abs(s.a - g.a) : 0});
            worst = std::max(worst, d);
            off += d > tolerance;
            auto magnify = [](int v) { return uint8_t(std::min(255, v * 16)); };
            diff.set(x, y, {magnify(dr), magnify(dg), magnify(db), 255});
        }
    if (worst > tolerance) {
        std::filesystem::create_directories(keptDir);
        WritePngFile(shot, keptDir + "/" + name + ".png", nullptr);
        WritePngFile(diff, keptDir + "/" + name + ".diff.png", nullptr);
        ADD_FAILURE() << off << " pixels differ by more than " << tolerance << " (at most " << worst
                      << "); the picture and the difference are in " << keptDir;
    }
    return false;
}

}  // namespace velde::test
