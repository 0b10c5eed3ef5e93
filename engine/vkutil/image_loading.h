#pragma once
#include "engine/gpu_memory.h"
#include "engine/vkutil/picture_decoding.h"

#include <cstdint>
#include <functional>
#include <string>

class VkEngine;

namespace vkutil {

// Byte size of a width × height RGBA8 image, or 0 when it is empty or does not
// fit the 32-bit signed size the upload uses.
int32_t rgba8_image_size(int width, int height);

// Why a width × height picture cannot become an image on a device whose 2D
// images are at most `largestSide` pixels a side, or "" when it can.
std::string image_size_refusal(int width, int height, uint32_t largestSide);

// Uploads a picture decoded from `file` into a new sampled image
// (VK_FORMAT_R8G8B8A8_SRGB, shader-read layout), whose destruction is queued on
// the engine's cleanup queue; a picture deferred for its size is decoded here,
// once it fits the device. Prints "Texture loaded successfully <file>", or
// "Failed to load texture file <file>" (followed by ": " and the size refusal
// for a picture larger than the device's images) and returns false with
// `outImage` untouched and nothing created. `inspect`, when given, sees the
// decoded RGBA8 pixels (rows from the top, no padding) before they are freed.
using PictureInspector = std::function<void(const uint8_t* rgba, uint32_t width, uint32_t height)>;
bool load_image_from_file(VkEngine& engine, const char* file, AllocatedImage& outImage, DecodedPicture picture,
                          const PictureInspector& inspect = {});

} // namespace vkutil
