#include "tools/texture-gen/image.h"

#include <stb_image_write.h>

Image Image::blank(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return image;
}

void Image::set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = at(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

bool write_png(const Image& image, const std::string& path, std::string* error) {
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4))
        return true;
    *error = "cannot write " + path;
    return false;
}

// JPEG keeps no alpha: the colour channels are written, alpha is dropped.
bool write_jpg(const Image& image, const std::string& path, std::string* error) {
    constexpr int kQuality = 93;
    if (stbi_write_jpg(path.c_str(), image.width, image.height, 4, image.pixels.data(), kQuality))
        return true;
    *error = "cannot write " + path;
    return false;
}
