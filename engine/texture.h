#pragma once
#include "engine/texel_rect.h"
#include "engine/gpu_memory.h"

struct Texture {
    AllocatedImage image;
    VkImageView imageView = VK_NULL_HANDLE;
    VkExtent2D extent{};
    TexelRect blackInterior{}; // looked for only in the frame picture
};
