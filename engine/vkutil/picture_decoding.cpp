#include "engine/vkutil/picture_decoding.h"

// The program's one copy of the decoder.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace vkutil {

DecodedPicture decode_picture(const char* file, uint32_t largestSide)
{
    DecodedPicture picture;
    int file_channels = 0;
    if (!stbi_info(file, &picture.width, &picture.height, &file_channels)) {
        return picture;
    }
    picture.headerRead = true;
    if (picture.width > int64_t(largestSide) || picture.height > int64_t(largestSide)) {
        picture.deferred = true;
        return picture;
    }
    int width = 0;
    int height = 0;
    picture.pixels.reset(stbi_load(file, &width, &height, &file_channels, STBI_rgb_alpha));
    if (width != picture.width || height != picture.height) {
        picture.pixels.reset(); // the file changed under us: treated as damaged
    }
    return picture;
}

} // namespace vkutil
