#pragma once
#include <vulkan/vulkan.h>

// Any result but VK_SUCCESS (positive codes included) prints
// "Detected Vulkan error: <code>" on standard output and aborts at once.
void check_vk(VkResult result);

// For Vulkan steps that fail without a VkResult of their own (nothing suitable
// found, a null handle): one line naming what failed and why, then the same
// abnormal end as check_vk.
[[noreturn]] void fail_vk(const char* what);

// For Vulkan calls whose failure the engine cannot go on from but which have
// no uniform treatment of their own: on any result but VK_SUCCESS, fail_vk
// with "<what>: Vulkan error <code>".
void require_vk(VkResult result, const char* what);
