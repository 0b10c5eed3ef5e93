#pragma once
#include "engine/texel_rect.h"

#include <vulkan/vulkan.h>

// Where the post-process pass composes the frame picture over the scene, and
// where it may leave the scene as it is: window pixels whose filtered read of
// the picture touches only its black centre. The rings cover the rest; all
// of them together cover the window once.
struct PostProcessRegions {
    VkRect2D interior{}; // zero-sized when there is none
    VkRect2D rings[4]{}; // top, bottom, left, right bands that are not empty
    uint32_t ringCount = 0;
};

// `blackInterior` is in texels of the `picture`-sized frame picture, which is
// stretched over the whole `window`. The interior keeps a pixel clear of the
// black rectangle's edge, so that no rounding of the filtered read can reach
// past it.
PostProcessRegions split_post_process(VkExtent2D window, VkExtent2D picture, TexelRect blackInterior);
