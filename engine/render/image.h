#pragma once
// An RGBA8 picture with its origin at the bottom left: row 0 is the bottom row.

#include "engine/render/color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velde {

class Image {
public:
    Image() = default;
    Image(int width, int height, Color32 fill = {}) { Resize(width, height, fill); }

    void Resize(int width, int height, Color32 fill = {});
    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    Color32* row(int y) { return pixels_.data() + size_t(y) * size_t(width_); }
    const Color32* row(int y) const { return pixels_.data() + size_t(y) * size_t(width_); }
    Color32 at(int x, int y) const { return row(y)[x]; }
    void set(int x, int y, Color32 c) { row(y)[x] = c; }
    Color32* data() { return pixels_.data(); }
    const Color32* data() const { return pixels_.data(); }
    size_t byteSize() const { return pixels_.size() * sizeof(Color32); }

    friend bool operator==(const Image&, const Image&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color32> pixels_;
};

// Decodes PNG or JPEG bytes (any channel count becomes RGBA); false with a reason in *error.
bool DecodeImage(const std::string& bytes, Image& out, std::string* error);
bool ReadImageFile(const std::string& path, Image& out, std::string* error);
// PNG bytes of the image (top row first, as PNG wants).
std::string EncodePng(const Image& image);
// Writes the PNG beside the target and renames it over, so a failed write leaves no half file.
// False with a reason in *error.
bool WritePngFile(const Image& image, const std::string& path, std::string* error);

}  // namespace velde
