#pragma once

#include "engine/vk_engine.h"

// Points the post-process set at the offscreen image the engine made again
// after a swapchain rebuild (the engine's offscreenRemade). Nothing may be in
// flight that uses the set.
void bind_offscreen_image(VkEngine& engine);
