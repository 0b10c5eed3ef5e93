#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "engine/vkutil/image_loading.h"

namespace {

struct TextureFile {
    const char* name;
    const char* path;
    bool findBlackInterior = false;
};

// Loaded in this order; the six letters are the title's, each drawn with "black".
constexpr TextureFile production_textures[] = {
    {"jupiter_color", "assets_export/jupiter_color_corrected.jpg"},
    {"jupiter_flowmap", "assets_export/jupiter_flowmap.png"},
    {"frame", "assets_export/frame.jpg", true},
    {"black", "assets_export/black.png"},
    {"Z", "assets_export/Z.png"},
    {"A", "assets_export/A.png"},
    {"R", "assets_export/R.png"},
    {"M", "assets_export/M.png"},
    {"U", "assets_export/U.png"},
    {"N", "assets_export/N.png"},
};

} // namespace

void VkEngine::load_textures()
{
    for (const TextureFile& texture : production_textures) {
        loadImage(texture.name, texture.path, texture.findBlackInterior);
    }
}

void VkEngine::loadImage(const std::string& name, const std::string& path, bool findBlackInterior)
{
    AllocatedImage image;
    Texture texture;
    const auto inspect = [&](const uint8_t* rgba, uint32_t width, uint32_t height) {
        texture.extent = {width, height};
        if (findBlackInterior) {
            texture.blackInterior = find_black_interior(rgba, width, height);
        }
    };
    // Every texture is drawn: without one the production cannot be shown, and
    // a view of an image that was never made must not be created.
    if (!vkutil::load_image_from_file(*this, path.c_str(), image, inspect)) {
        fail_startup("Start-up stopped: texture \"" + name + "\" could not be loaded from " + path);
    }

    const VkImageViewCreateInfo view_info =
        image_view_2d_info(image.image, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_ASPECT_COLOR_BIT);
    VkImageView view = VK_NULL_HANDLE;
    check_vk(vkCreateImageView(device, &view_info, nullptr, &view));

    texture.image = image;
    texture.imageView = view;
    textures[name] = texture;
    VkDevice owner = device;
    cleanupQueue.push([owner, view]() { vkDestroyImageView(owner, view, nullptr); });
}
