#pragma once
#include "engine/gpu_memory.h"
#include "engine/vkutil/picture_decoding.h"

#include <cstdint>
#include <functional>
#include <future>
#include <string>

class VkEngine;

namespace vkutil {

// Byte size of a width × height RGBA8 image, or 0 when it is empty or does not
// fit the 32-bit signed size the upload uses.
int32_t rgba8_image_size(int width, int height);

// Why a width × height picture cannot become an image on a device whose 2D
// images are at most `largestSide` pixels a side, or "" when it can.
std::string image_size_refusal(int width, int height, uint32_t largestSide);

// A decoded picture on its way into an image. Its pixels are copied into a
// mapped staging buffer on a helper thread while the caller goes on (with the
// upload of the picture before it): on some systems the first touch of a large
// buffer's fresh memory costs as long as the copy into the image itself.
struct StagedPicture {
    std::string file;
    bool failed = false;
    std::string refusal; // why a picture larger than the device's images cannot be one
    int width = 0;
    int height = 0;
    PixelBuffer pixels; // read by the copy, then shown to the inspector
    AllocatedBuffer staging;
    // Last, so that it is destroyed first: its destructor waits for the copy,
    // which reads `pixels`.
    std::future<void> copied;
};

// Checks a picture decoded from `file` against the device, decoding here one
// deferred for its size, and starts copying it into a new staging buffer.
// Prints nothing: upload_staged_picture reports a failure in its turn.
StagedPicture stage_picture(VkEngine& engine, const char* file, DecodedPicture picture);

// Uploads a staged picture into a new sampled image (VK_FORMAT_R8G8B8A8_SRGB,
// shader-read layout), whose destruction is queued on the engine's cleanup
// queue. Prints "Texture loaded successfully <file>", or "Failed to load
// texture file <file>" (followed by ": " and the size refusal for a picture
// larger than the device's images) and returns false with `outImage` untouched
// and nothing created. `inspect`, when given, sees the decoded RGBA8 pixels
// (rows from the top, no padding) before they are freed.
using PictureInspector = std::function<void(const uint8_t* rgba, uint32_t width, uint32_t height)>;
bool upload_staged_picture(VkEngine& engine, StagedPicture staged, AllocatedImage& outImage,
                           const PictureInspector& inspect = {});

} // namespace vkutil
