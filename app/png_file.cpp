/*
 * Encodes a picture through stb_image_write, whose functions are compiled into this source as
 * static ones.
 */
#include "app/png_file.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

std::string write_png(const std::filesystem::path& path, const Picture& picture)
{
    // Rows are packed without padding, so the stride is three bytes a pixel: 1920 for a width of
    // 640.
    const int written = stbi_write_png(path.string().c_str(), static_cast<int>(picture.width),
                                       static_cast<int>(picture.height), 3, picture.rgb.data(),
                                       static_cast<int>(picture.width * 3));
    return written != 0 ? std::string() : "the picture could not be written";
}
