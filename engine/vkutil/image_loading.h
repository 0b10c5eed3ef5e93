#pragma once
#include "engine/gpu_memory.h"

#include <cstdint>

class VkEngine;

namespace vkutil {

// Byte size of a width × height RGBA8 image, or 0 when it is empty or does not
// fit the 32-bit signed size the upload uses.
int32_t rgba8_image_size(int width, int height);

// Decodes a JPEG or PNG file to RGBA8 and uploads it into a new sampled image
// (VK_FORMAT_R8G8B8A8_SRGB, shader-read layout), whose destruction is queued on
// the engine's cleanup queue. Prints "Texture loaded successfully <file>", or
// "Failed to load texture file <file>" and returns false with `outImage`
// untouched and nothing created.
bool load_image_from_file(VkEngine& engine, const char* file, AllocatedImage& outImage);

} // namespace vkutil
