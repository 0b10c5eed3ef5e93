#pragma once
#include <vulkan/vulkan.h>

// Any result but VK_SUCCESS (positive codes included) prints
// "Detected Vulkan error: <code>" on standard output and aborts at once.
void check_vk(VkResult result);

// For Vulkan steps that fail without a VkResult of their own (nothing suitable
// found, a null handle): one line naming what failed and why, then the same
// abnormal end as check_vk.
[[noreturn]] void fail_vk(const char* what);
