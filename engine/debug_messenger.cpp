/*
 * Creates and destroys the Vulkan debug messenger and formats what it reports. The driver side
 * calls print_debug_message, which builds a heading from the severity and type bits and prints it
 * above the message text. Both extension functions are looked up through the instance at run time,
 * so the instance must be alive for creation and for destruction.
 */
#include "engine/debug_messenger.h"

#include "engine/destruction_observer.h"
#include "engine/vk_bringup.h"

#include <cstdio>

namespace {

const char* severity_name(VkDebugUtilsMessageSeverityFlagBitsEXT severity)
{
    switch (severity) {
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT:
        return "ERROR";
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT:
        return "WARNING";
    case VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT:
        return "INFO";
    default:
        return "VERBOSE";
    }
}

VKAPI_ATTR VkBool32 VKAPI_CALL print_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT types,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    const std::string heading = debug_message_heading(severity, types);
    // A missing message prints as an empty line, since passing a null pointer to %s is undefined.
    std::printf("%s\n%s\n", heading.c_str(), data != nullptr && data->pMessage != nullptr ? data->pMessage : "");
    std::fflush(stdout);
    return VK_FALSE; // never abort the call that caused the message
}

// Information and verbose severities are left out of the mask, so this messenger does not receive
// them, although severity_name can name them.
VkDebugUtilsMessengerCreateInfoEXT debug_messenger_info()
{
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = print_debug_message;
    return info;
}

} // namespace

// Types appear in table order, whatever order the caller combined them in. A warning with the
// performance and general bits gives "[WARNING: General | Performance]".
std::string debug_message_heading(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                  VkDebugUtilsMessageTypeFlagsEXT types)
{
    struct TypeName {
        VkDebugUtilsMessageTypeFlagsEXT bit;
        const char* name;
    };
    const TypeName names[] = {
        {VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT, "General"},
        {VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, "Validation"},
        {VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT, "Performance"},
    };
    std::string typeText;
    for (const TypeName& type : names) {
        if ((types & type.bit) != 0) {
            // The separator goes before every name but the first, so none is left trailing.
            typeText += typeText.empty() ? type.name : std::string(" | ") + type.name;
        }
    }
    // Reached when no bit matches the table, including when types is zero; the heading then reads,
    // for example, "[ERROR: Unknown]".
    if (typeText.empty()) {
        typeText = "Unknown";
    }
    return std::string("[") + severity_name(severity) + ": " + typeText + "]";
}

VkResult create_debug_messenger(VkInstance instance, VkDebugUtilsMessengerEXT* outMessenger)
{
    // An extension function has to be fetched by name; a null result means the instance was made
    // without the debug utils extension. outMessenger is then left untouched.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr) {
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    const VkDebugUtilsMessengerCreateInfoEXT info = debug_messenger_info();
    return create(instance, &info, nullptr, outMessenger);
}

// Must run before the instance is destroyed. A null messenger is accepted and does nothing, so
// callers need not check whether one was created.
void destroy_debug_messenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger)
{
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy == nullptr || messenger == VK_NULL_HANDLE) {
        return;
    }
    destroy_reported("debug messenger", destroy, instance, messenger);
}
