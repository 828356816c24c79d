// Pictures in and out: PNG round trips keep the bottom-left origin, JPEG decodes, and bytes
// that are no picture are refused with a reason.

#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "tests/support/temp_dir.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace velde::test {
namespace {

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

TEST(ImageTest, PngRoundTripsKeepTheBottomRowAtTheBottom) {
    Image image(3, 2, {0, 0, 0, 255});
    image.set(0, 0, {255, 0, 0, 255});    // bottom left
    image.set(2, 1, {0, 0, 255, 128});    // top right
    const std::string png = EncodePng(image);
    Image back;
    std::string error;
    ASSERT_TRUE(DecodeImage(png, back, &error)) << error;
    EXPECT_EQ(back, image);
    // Written top row first, as every viewer expects: the file's first pixel is the top left.
    int w = 0, h = 0, n = 0;
    unsigned char* raw = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw[2 * 4 + 2], 255);  // (2, top): blue
    EXPECT_EQ(raw[(3 + 0) * 4 + 0], 255);  // (0, bottom): red
    stbi_image_free(raw);
}

TEST(ImageTest, JpegDecodesAndOtherBytesAreRefused) {
    std::vector<unsigned char> rgb(16 * 16 * 3, 200);
    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(Append, &jpeg, 16, 16, 3, rgb.data(), 90), 0);
    Texture2D texture(1, 1);
    std::string error;
    ASSERT_TRUE(texture.LoadImage(jpeg, &error)) << error;
    EXPECT_EQ(texture.width(), 16);
    EXPECT_NEAR(texture.GetPixel(8, 8).r, 200 / 255.0f, 0.02f);
    EXPECT_EQ(texture.GetPixel(8, 8).a, 1.0f);
    for (const std::string& bad : {std::string(), std::string("not a picture"), jpeg.substr(0, 20)}) {
        error.clear();
        EXPECT_FALSE(texture.LoadImage(bad, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(texture.width(), 16);  // the contents stay
    }
    // An empty picture is refused and leaves no file behind.
    TempDir dir;
    EXPECT_FALSE(WritePngFile(Image(), (dir / "empty.png").string(), &error));
    EXPECT_EQ(error, "the picture is empty");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace velde::test
