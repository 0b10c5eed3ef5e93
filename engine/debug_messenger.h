#pragma once
#include <vulkan/vulkan.h>
#include <string>

// The messenger that prints validation warnings and errors on standard output
// as "[SEVERITY: Types]" and the message on the next line.
VkResult create_debug_messenger(VkInstance instance, VkDebugUtilsMessengerEXT* outMessenger);

// "[WARNING: Validation]", several types joined as "General | Performance".
std::string debug_message_heading(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                  VkDebugUtilsMessageTypeFlagsEXT types);
