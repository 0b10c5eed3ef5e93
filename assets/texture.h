/*
 * Pairs an image with its view, null until one is made.
 */
#pragma once
#include "engine/gpu_memory.h"

struct Texture {
    AllocatedImage image;
    VkImageView imageView = VK_NULL_HANDLE;
};
