/*
 * Moves pictures between encoded bytes and the bottom-up Image. Files list the top row first, so
 * decoding copies rows in reverse and encoding walks memory backwards. ReadImageFile loads the
 * whole file and hands it to DecodeImage; WritePngFile encodes in memory first, so an encoding
 * failure never reaches the target file.
 */
#include "engine/render/image.h"

#include "engine/core/atomic_file.h"

#include <cstring>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <fstream>
#include <iterator>
#include <limits>

namespace velde {

// Negative sizes become 0, and every pixel is overwritten with fill; earlier content is not kept.
void Image::Resize(int width, int height, Color32 fill) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    pixels_.assign(size_t(width_) * size_t(height_), fill);
}

bool DecodeImage(const std::string& bytes, Image& out, std::string* error) {
    // stb takes the length as an int, so larger input must be refused before the cast.
    if (bytes.empty() || bytes.size() > size_t(std::numeric_limits<int>::max())) {
        if (error) *error = bytes.empty() ? "no image data" : "the image data is too large";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The final 4 asks stb for RGBA whatever the file holds, which is why the row copy counts four
    // bytes per pixel and ignores channels.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w,
                                            &h, &channels, 4);
    if (!pixels) {
        if (error) *error = std::string("not a readable PNG or JPEG image (") + stbi_failure_reason() + ")";
        return false;
    }
    // Resized only once decoding has worked, so a failure leaves out as it was.
    out.Resize(w, h);
    // The file's first row is the top one; ours is the bottom one.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.row(h - 1 - y), pixels + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    stbi_image_free(pixels);
    return true;
}

bool ReadImageFile(const std::string& path, Image& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodeImage(bytes, out, error);
}

namespace {
// Appends, so it works however many pieces the encoder delivers.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}
}  // namespace

std::string EncodePng(const Image& image) {
    std::string png;
    if (image.empty()) return png;
    const int stride = image.width() * 4;
    // The top row is the last one in memory: start there and walk backwards.
    const auto* top = reinterpret_cast<const unsigned char*>(image.row(image.height() - 1));
    // The negative stride makes stb step down through memory: a picture of three rows is written
    // as rows 2, 1, 0.
    stbi_write_png_to_func(AppendBytes, &png, image.width(), image.height(), 4, top, -stride);
    return png;
}

bool WritePngFile(const Image& image, const std::string& path, std::string* error) {
    if (image.empty()) {
        if (error) *error = "the picture is empty";
        return false;
    }
    const std::string png = EncodePng(image);
    if (png.empty()) {
        if (error) *error = "the PNG could not be encoded";
        return false;
    }
    return detail::WriteFileAtomic(path, png, error);
}

}  // namespace velde
