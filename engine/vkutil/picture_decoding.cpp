#include "engine/vkutil/picture_decoding.h"
#include "engine/vkutil/picture_file_check.h"

#include <cstring>

namespace {

// stb_image copies no bytes to a buffer not yet made (a PNG's first image
// data chunk when it is empty); memcpy wants a buffer even then.
void* copy_bytes(void* to, const void* from, size_t count)
{
    return count == 0 ? to : std::memcpy(to, from, count);
}

} // namespace

// The program's one copy of the decoder.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define memcpy copy_bytes
#include <stb_image.h>
#undef memcpy

namespace vkutil {

DecodedPicture decode_picture(const char* file, uint32_t largestSide)
{
    DecodedPicture picture;
    // Refused as a file that is no picture, before the decoder trusts what
    // it should not (its header read included).
    if (!fit_for_decoding(file)) {
        return picture;
    }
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
