/*
 * Encodes a picture as PNG in memory through stb, whose callback gathers the bytes in a vector;
 * they then go to the caller's file in one write at offset 0, so a failed encoding leaves the file
 * untouched.
 */
#include "app/render/png_file.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <vector>

namespace {

void append_bytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

} // namespace

std::string write_png(WholeFile& file, const Picture& picture)
{
    // stb makes the whole PNG in memory before it hands any of it on.
    std::vector<uint8_t> png;
    // Rows are packed without padding, so the stride is three bytes times the width.
    const int encoded =
        stbi_write_png_to_func(append_bytes, &png, static_cast<int>(picture.width), static_cast<int>(picture.height), 3,
                               picture.rgb.data(), static_cast<int>(picture.width * 3));
    if (encoded == 0) {
        return "the picture could not be encoded";
    }
    return file.write_at(0, png);
}
