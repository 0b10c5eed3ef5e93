/*
 * Turns a failed Vulkan result into one printed line and an abort; require_vk composes its text
 * and leaves the ending to fail_vk.
 */
#include "engine/check_vk.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void check_vk(VkResult result)
{
    if (result == VK_SUCCESS) {
        return;
    }
    std::printf("Detected Vulkan error: %d\n", static_cast<int>(result));
    // abort need not flush stdio buffers, so the line could otherwise be lost.
    std::fflush(stdout);
    std::abort();
}

void fail_vk(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
    std::abort();
}

void require_vk(VkResult result, const char* what)
{
    if (result == VK_SUCCESS) {
        return;
    }
    const std::string line = std::string(what) + ": Vulkan error " + std::to_string(static_cast<int>(result));
    fail_vk(line.c_str());
}
