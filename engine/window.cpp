/*
 * Starts GLFW, opens the window and watches its framebuffer size. A window system that cannot
 * start or has no Vulkan is reported to the caller by false and `windowSystemProblem`, while a bad
 * size or a failed creation goes to fail_startup. The open window carries a pointer to the engine,
 * through which the resize callback marks the swapchain outdated.
 */
#include "engine/vk_engine.h"

#include "engine/startup_failure.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

bool VkEngine::open_window(int32_t width, int32_t height, bool fullscreen, const std::string& title)
{
    // Either failing, the entry point says there is no window, with the
    // window system's own reason (no display, no Vulkan loader).
    if (glfwInit() != GLFW_TRUE || !glfwVulkanSupported()) {
        const char* reason = nullptr;
        glfwGetError(&reason);
        windowSystemProblem = reason != nullptr ? reason : "";
        return false;
    }
    windowTitle = title;
    // Vulkan presents to this window, so GLFW must not create an OpenGL context for it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // Checked before the casts to unsigned, which would turn -1 into 4294967295.
    if (width <= 0 || height <= 0) {
        fail_startup("Cannot open a window of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels: width and height must be positive");
    }
    windowExtent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    GLFWmonitor* monitor = fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    window = glfwCreateWindow(width, height, title.c_str(), monitor, nullptr);
    if (window == nullptr) {
        const char* reason = nullptr;
        glfwGetError(&reason);
        fail_startup("Could not open the " + std::to_string(width) + " x " + std::to_string(height) +
                     " window: " + (reason != nullptr ? reason : "unknown reason"));
    }
    if (fullscreen) {
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    }
    // Not every window system tells a resize through the swapchain's answers.
    glfwSetWindowUserPointer(window, this);
    // GLFW takes a plain function pointer, so the lambda captures nothing and finds the engine
    // through the user pointer set above.
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* resized, int newWidth, int newHeight) {
        VkEngine& engine = *static_cast<VkEngine*>(glfwGetWindowUserPointer(resized));
        const VkExtent2D size{static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight)};
        if (size.width != engine.windowExtent.width || size.height != engine.windowExtent.height) {
            engine.swapchainOutdated = true;
        }
    });
    return true;
}
