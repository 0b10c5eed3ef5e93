/*
 * Creates and fills RGBA pictures and saves them as PNG or JPEG. Each writer has the encoder
 * collect its output in memory and passes the bytes on to be written only if encoding succeeded.
 * That way an encoding failure never touches the file at the path.
 */
#include "tools/texture-gen/image.h"

#include "assets/whole_file.h"

#include <stb_image_write.h>

Image Image::blank(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    // All zero means transparent black, so a painter must set alpha on every pixel it wants
    // visible.
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return image;
}

void Image::set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    uint8_t* p = at(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

namespace {

// Encoder callback: `context` is the byte vector given to the stb call. It may run several times
// per picture, so it appends.
void append_bytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

// The encoded picture, written whole or not at all.
bool write_encoded(const std::vector<uint8_t>& encoded, bool encoding_worked, const std::string& path,
                   std::string* error)
{
    // An empty string stands for success here; otherwise it holds the reason.
    const std::string failure = encoding_worked ? write_whole_file(path, encoded) : "the picture could not be encoded";
    if (failure.empty())
        return true;
    *error = "cannot write " + path + ": " + failure;
    return false;
}

} // namespace

bool write_png(const Image& image, const std::string& path, std::string* error)
{
    std::vector<uint8_t> png;
    // The last argument is the bytes per row: rows are packed with no padding.
    const bool encoded = stbi_write_png_to_func(append_bytes, &png, image.width, image.height, 4, image.pixels.data(),
                                                image.width * 4) != 0;
    return write_encoded(png, encoded, path, error);
}

// JPEG keeps no alpha: the colour channels are written, alpha is dropped.
bool write_jpg(const Image& image, const std::string& path, std::string* error)
{
    constexpr int kQuality = 93;
    std::vector<uint8_t> jpg;
    const bool encoded =
        stbi_write_jpg_to_func(append_bytes, &jpg, image.width, image.height, 4, image.pixels.data(), kQuality) != 0;
    return write_encoded(jpg, encoded, path, error);
}
