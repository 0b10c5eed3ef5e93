#pragma once
#include "engine/vk_engine.h"

#include <cstdint>
#include <vector>

// The first `size` bytes of a GPU buffer (which must allow transfer reads).
std::vector<uint8_t> read_buffer(VkEngine& engine, VkBuffer buffer, VkDeviceSize size);

// Every texel of a sampled image in shader-read layout, as the shader sees it
// (sRGB decoded), row by row. Uses the compute shader at `shader_path`.
std::vector<float> read_texels(VkEngine& engine, VkImageView view, uint32_t width, uint32_t height,
                               const char* shader_path);
