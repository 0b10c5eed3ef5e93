#pragma once
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>

// Whether SPIR-V code declares an entry point "main" for `stage` (vertex or
// fragment). A module of the other stage builds as a module, but the pipeline
// made from it is invalid (and crashes the validation layer), so the loader
// asks this first. Malformed code (wrong magic number, an instruction of zero
// words or one running past the end) declares nothing.
bool declares_main_entry_point(std::span<const uint32_t> words, VkShaderStageFlagBits stage);
