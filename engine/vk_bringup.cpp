/*
 * Brings Vulkan up in steps that feed one another: an instance, then a physical device, then a
 * logical device with one queue, then a swapchain with its image views. A surface must come from
 * the same instance; passing VK_NULL_HANDLE to the device steps leaves out everything to do with
 * presenting. No state is kept here: the steps hand back handles for the caller to keep and
 * destroy. A machine that cannot meet the needs ends the process, while a lost surface or a
 * minimised window comes back as an outcome.
 */
#include "engine/vk_bringup.h"

#include "engine/check_vk.h"
#include "engine/debug_messenger.h"
#include "engine/startup_failure.h"
#include "engine/vk_structs.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* validation_layer = "VK_LAYER_KHRONOS_validation";

// Runs Vulkan's two-call query: the first call asks for the count, the second fills the array. The
// count is used again afterwards because the second call may write fewer items than the first one
// promised, and the spare entries are cut off. It starts at 0, so a query that leaves it alone
// gives an empty vector.
template <typename Item, typename Enumerate>
std::vector<Item> enumerate(Enumerate enumerateInto)
{
    uint32_t count = 0;
    enumerateInto(&count, nullptr);
    std::vector<Item> items(count);
    enumerateInto(&count, items.data());
    items.resize(count);
    return items;
}

bool has_layer(const char* name)
{
    const auto layers = enumerate<VkLayerProperties>(
        [](uint32_t* count, VkLayerProperties* out) { vkEnumerateInstanceLayerProperties(count, out); });
    for (const VkLayerProperties& layer : layers) {
        if (std::strcmp(layer.layerName, name) == 0) {
            return true;
        }
    }
    return false;
}

bool has_extension(const std::vector<VkExtensionProperties>& extensions, const char* name)
{
    for (const VkExtensionProperties& extension : extensions) {
        if (std::strcmp(extension.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

// With a null layer this lists what the loader and drivers offer; with a layer's name it lists
// what that layer itself adds.
std::vector<VkExtensionProperties> instance_extensions(const char* layer)
{
    return enumerate<VkExtensionProperties>([layer](uint32_t* count, VkExtensionProperties* out) {
        vkEnumerateInstanceExtensionProperties(layer, count, out);
    });
}

uint32_t loader_api_version()
{
    // A 1.0 loader does not have vkEnumerateInstanceVersion at all.
    auto enumerateVersion = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(
        vkGetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
    // Stays at 1.0 when the function is absent, so the caller has a version to compare either way.
    uint32_t version = VK_API_VERSION_1_0;
    if (enumerateVersion != nullptr) {
        enumerateVersion(&version);
    }
    return version;
}

// The patch number is left out: 1.1.250 is shown as 1.1.
std::string version_text(uint32_t version)
{
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." + std::to_string(VK_API_VERSION_MINOR(version));
}

[[noreturn]] void fail(const std::string& line)
{
    fail_vk(line.c_str());
}

std::vector<VkQueueFamilyProperties> queue_families(VkPhysicalDevice device)
{
    return enumerate<VkQueueFamilyProperties>([device](uint32_t* count, VkQueueFamilyProperties* out) {
        vkGetPhysicalDeviceQueueFamilyProperties(device, count, out);
    });
}

bool family_presents(VkPhysicalDevice device, uint32_t family, VkSurfaceKHR surface)
{
    VkBool32 supported = VK_FALSE;
    // A query that fails counts as no support.
    return vkGetPhysicalDeviceSurfaceSupportKHR(device, family, surface, &supported) == VK_SUCCESS &&
           supported == VK_TRUE;
}

std::vector<VkSurfaceFormatKHR> surface_formats(VkPhysicalDevice device, VkSurfaceKHR surface)
{
    return enumerate<VkSurfaceFormatKHR>([device, surface](uint32_t* count, VkSurfaceFormatKHR* out) {
        vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, count, out);
    });
}

std::vector<VkPresentModeKHR> present_modes(VkPhysicalDevice device, VkSurfaceKHR surface)
{
    return enumerate<VkPresentModeKHR>([device, surface](uint32_t* count, VkPresentModeKHR* out) {
        vkGetPhysicalDeviceSurfacePresentModesKHR(device, surface, count, out);
    });
}

// Empty when the device will do, otherwise why it will not.
std::string unsuitability(VkPhysicalDevice device, const VkPhysicalDeviceProperties& properties, VkSurfaceKHR surface,
                          uint32_t minimumApiVersion)
{
    // Packed versions compare as plain integers, because the major number sits in higher bits than
    // the minor, and the minor above the patch.
    if (properties.apiVersion < minimumApiVersion) {
        return "offers Vulkan " + version_text(properties.apiVersion) + ", " + version_text(minimumApiVersion) +
               " is needed";
    }
    const auto families = queue_families(device);
    // build_device picks its queue family with the same function, so a device that passes here has
    // one for it to find.
    if (!lowest_graphics_family(families)) {
        return "has no graphics queue";
    }
    if (surface == VK_NULL_HANDLE) {
        return {}; // drawing for a render only: nothing is presented
    }
    bool presents = false;
    for (uint32_t family = 0; family < families.size() && !presents; ++family) {
        presents = family_presents(device, family, surface);
    }
    if (!presents) {
        return "cannot present to the window";
    }
    const auto extensions = enumerate<VkExtensionProperties>([device](uint32_t* count, VkExtensionProperties* out) {
        vkEnumerateDeviceExtensionProperties(device, nullptr, count, out);
    });
    // build_device enables this extension whenever there is a surface, and creating a device with
    // an extension it lacks fails.
    if (!has_extension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        return "has no swapchain support";
    }
    // build_swapchain chooses from both lists, so each must hold something.
    if (surface_formats(device, surface).empty() || present_modes(device, surface).empty()) {
        return "offers no image format or present mode for the window";
    }
    return {};
}

VkImageView create_swapchain_view(VkDevice device, VkImage image, VkFormat format)
{
    const VkImageViewCreateInfo info = image_view_2d_info(image, format, VK_IMAGE_ASPECT_COLOR_BIT);
    VkImageView view = VK_NULL_HANDLE;
    require_vk(vkCreateImageView(device, &info, nullptr, &view), "Could not create a swapchain image view");
    return view;
}

VkCompositeAlphaFlagBitsKHR choose_composite_alpha(VkCompositeAlphaFlagsKHR supported)
{
    // In order of preference, with the window's own opacity first. If only inherit and
    // pre-multiplied are supported, inherit is returned, being the earlier of the two.
    const VkCompositeAlphaFlagBitsKHR order[] = {
        VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
        VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
        VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
        VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
    };
    for (VkCompositeAlphaFlagBitsKHR mode : order) {
        if ((supported & mode) != 0) {
            return mode;
        }
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

} // namespace

BuiltInstance build_instance(const InstanceSettings& settings)
{
    const uint32_t loaderVersion = loader_api_version();
    // Checked before vkCreateInstance so that the message can name both versions: a 1.0 loader
    // asked for 1.1 ends the process with status_no_usable_gpu.
    if (loaderVersion < settings.apiVersion) {
        fail_without_gpu("Could not create the Vulkan instance: the Vulkan loader offers version " +
                         version_text(loaderVersion) + ", " + version_text(settings.apiVersion) + " is needed");
    }

    std::vector<const char*> layers;
    // Validation is a request, not a need: without the layer the instance is built all the same,
    // since naming an absent layer would make vkCreateInstance fail.
    if (settings.requestValidation && has_layer(validation_layer)) {
        layers.push_back(validation_layer);
    }

    const auto available = instance_extensions(nullptr);
    std::vector<const char*> extensions;
    // Looking each name up first lets the message say which extension is missing; vkCreateInstance
    // would only report that one is.
    for (const char* name : settings.requiredExtensions) {
        if (!has_extension(available, name)) {
            fail_without_gpu(std::string("Could not create the Vulkan instance: the instance extension ") + name +
                             " is missing");
        }
        extensions.push_back(name);
    }
    // The extension can come from the loader and drivers or from the validation layer. The layer's
    // own list counts only when the layer is being enabled, because its extensions are not
    // available otherwise.
    const bool debugUtils =
        has_extension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) ||
        (!layers.empty() && has_extension(instance_extensions(validation_layer), VK_EXT_DEBUG_UTILS_EXTENSION_NAME));
    // Enabled whenever it is available, even if no messenger is wanted; built.debugUtils tells the
    // caller whether its functions may be used.
    if (debugUtils) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }

    VkApplicationInfo application{};

    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = settings.applicationName;
    application.apiVersion = settings.apiVersion;

    VkInstanceCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();

    BuiltInstance built;
    built.debugUtils = debugUtils;
    require_vk(vkCreateInstance(&info, nullptr, &built.instance), "Could not create the Vulkan instance");
    // The messenger is made from the finished instance, so it has to be destroyed before that
    // instance.
    if (settings.debugMessenger && debugUtils) {
        require_vk(create_debug_messenger(built.instance, &built.debugMessenger),
                   "Could not create the Vulkan debug messenger");
    }
    return built;
}

// Answers by way of a short-lived instance without layers or extensions. Failure to create it
// means false, so unlike the build steps this one does not end the process. It only counts
// devices; whether one of them is good enough is for select_physical_device to decide.
bool vulkan_device_present()
{
    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    VkInstance instance = VK_NULL_HANDLE;
    if (vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS) {
        return false;
    }
    uint32_t count = 0;
    // A null array asks for the count alone. The count must be read before the instance goes, and
    // it stays 0 if the query does not write it.
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    vkDestroyInstance(instance, nullptr);
    return count > 0;
}

// Takes the suitable device with the lowest rank. Rejected devices are remembered with their
// reasons, which are printed only if none is left to take.
SelectedDevice select_physical_device(VkInstance instance, VkSurfaceKHR surface, uint32_t minimumApiVersion)
{
    const auto devices = enumerate<VkPhysicalDevice>(
        [instance](uint32_t* count, VkPhysicalDevice* out) { vkEnumeratePhysicalDevices(instance, count, out); });
    if (devices.empty()) {
        fail_without_gpu("No GPU with Vulkan support was found");
    }

    SelectedDevice best;
    int bestRank = 0;
    std::string rejections;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        const std::string reason = unsuitability(device, properties, surface, minimumApiVersion);
        if (!reason.empty()) {
            // Builds one line such as "A has no graphics queue; B cannot present to the window".
            rejections += (rejections.empty() ? "" : "; ") + std::string(properties.deviceName) + " " + reason;
            continue;
        }
        const int rank = device_type_rank(properties.deviceType);
        // The null handle lets the first suitable device in whatever its rank. After that only a
        // strictly lower rank replaces it, so equals keep the driver's order: ranks 1, 0, 0 select
        // the second device.
        if (best.physicalDevice == VK_NULL_HANDLE || rank < bestRank) {
            best = SelectedDevice{device, properties};
            bestRank = rank;
        }
    }
    if (best.physicalDevice == VK_NULL_HANDLE) {
        fail_without_gpu("No usable GPU: " + rejections);
    }
    return best;
}

// Creates the device with a single queue that both draws and presents. Pass the same surface that
// the device was selected with, or VK_NULL_HANDLE in both places.
BuiltDevice build_device(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface)
{
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    const std::optional<uint32_t> family = lowest_graphics_family(queue_families(physicalDevice));
    if (!family) {
        fail(std::string("Could not create the Vulkan device: ") + properties.deviceName + " has no graphics queue");
    }
    // There is no second queue for presenting, so the graphics family itself has to be able to do
    // it.
    if (surface != VK_NULL_HANDLE && !family_presents(physicalDevice, *family, surface)) {
        fail(std::string("Could not create the Vulkan device: the graphics queue family ") + std::to_string(*family) +
             " of " + properties.deviceName + " cannot present to the window");
    }

    // Vulkan is given a pointer to this value, so it must live until vkCreateDevice has returned.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = *family;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    const char* extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    // With a count of 0 the array below is ignored, so drawing without a window does not need
    // swapchain support.
    info.enabledExtensionCount = surface != VK_NULL_HANDLE ? 1 : 0;
    info.ppEnabledExtensionNames = extensions;

    BuiltDevice built;
    built.graphicsQueueFamily = *family;
    require_vk(vkCreateDevice(physicalDevice, &info, nullptr, &built.device), "Could not create the Vulkan device");
    // Index 0 is the one queue asked for above. It belongs to the device and is not destroyed on
    // its own.
    vkGetDeviceQueue(built.device, *family, 0, &built.graphicsQueue);
    return built;
}

// The early returns carry an outcome and no swapchain, so the caller must look at the outcome
// before using the handles. VkEngine::recreate_swapchain relies on this: it tears nothing down
// until a new swapchain exists.
BuiltSwapchain build_swapchain(VkPhysicalDevice physicalDevice, VkDevice device, VkSurfaceKHR surface,
                               const SwapchainRequest& request)
{
    BuiltSwapchain built;
    VkSurfaceCapabilitiesKHR capabilities{};
    // A lost surface is told apart from other errors because the caller can react to it; any other
    // failure goes to require_vk.
    const VkResult queried = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &capabilities);
    if (queried == VK_ERROR_SURFACE_LOST_KHR) {
        built.outcome = SwapchainOutcome::surface_lost;
        return built;
    }
    require_vk(queried, "Could not read what the window surface allows");
    const VkExtent2D extent = choose_swapchain_extent(request.desiredExtent, capabilities);
    // A swapchain cannot have a side of 0. Returning before anything is created leaves the old
    // swapchain as it was, ready for another try.
    if (extent.width == 0 || extent.height == 0) {
        built.outcome = SwapchainOutcome::window_minimised;
        return built;
    }
    const auto formats = surface_formats(physicalDevice, surface);
    if (formats.empty()) {
        fail("Could not create the swapchain: the window surface offers no image format");
    }
    const VkSurfaceFormatKHR format = choose_surface_format(formats);

    VkSwapchainCreateInfoKHR info{};

    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = choose_image_count(capabilities);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // The images can only be drawn to as colour attachments; copying to or from them would need
    // further usage bits here.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // One queue family draws and presents, so the images never have to be shared between families.
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = choose_composite_alpha(capabilities.supportedCompositeAlpha);
    info.presentMode = choose_present_mode(present_modes(physicalDevice, surface), request.desiredPresentMode);
    info.clipped = VK_TRUE;
    // Handing over the old swapchain retires it but does not destroy it; that is still up to the
    // caller, once nothing uses its images.
    info.oldSwapchain = request.oldSwapchain;

    built.format = format.format;
    built.extent = extent;
    const VkResult created = vkCreateSwapchainKHR(device, &info, nullptr, &built.swapchain);
    // The surface can also be lost between the query above and this call, so the same outcome is
    // reported here.
    if (created == VK_ERROR_SURFACE_LOST_KHR) {
        built.outcome = SwapchainOutcome::surface_lost;
        return built;
    }
    require_vk(created, "Could not create the swapchain");
    // Asked for after creation because minImageCount is only a minimum and the driver may make
    // more. The images belong to the swapchain and go with it.
    built.images = enumerate<VkImage>([device, &built](uint32_t* count, VkImage* out) {
        vkGetSwapchainImagesKHR(device, built.swapchain, count, out);
    });
    // Views are in the same order as the images, so an acquired image index fits both lists. They
    // must be destroyed before the swapchain.
    for (VkImage image : built.images) {
        built.views.push_back(create_swapchain_view(device, image, built.format));
    }
    return built;
}

namespace {

// The limit itself is allowed and either side alone can break it: with a limit of 4096, 4096 x
// 4096 passes and 4097 x 100 does not. Too large a size ends the process with status 1, since a
// different setting can cure it, and the remedy says which.
void require_fits(VkExtent2D extent, uint32_t maxImageDimension, const std::string& what, const char* remedy)
{
    if (extent.width <= maxImageDimension && extent.height <= maxImageDimension) {
        return;
    }
    fail_startup(what + " of " + std::to_string(extent.width) + " x " + std::to_string(extent.height) +
                 " pixels is larger than the GPU can draw (at most " + std::to_string(maxImageDimension) + " x " +
                 std::to_string(maxImageDimension) + "); " + remedy);
}

} // namespace

// Needs the limit of the chosen device, so it can run only after selection.
void require_window_fits(VkExtent2D windowExtent, uint32_t maxImageDimension)
{
    require_fits(windowExtent, maxImageDimension, "The window",
                 "choose a smaller window.width and window.height in config.toml");
}

// The same test for a size given on the command line, so the remedy names the option instead of
// the config file.
void require_picture_fits(VkExtent2D pictureExtent, uint32_t maxImageDimension)
{
    require_fits(pictureExtent, maxImageDimension, "The picture", "choose a smaller --size");
}
