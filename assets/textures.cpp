#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "engine/vkutil/image_loading.h"
#include "engine/vkutil/picture_decodes.h"

#include <optional>
#include <string>
#include <vector>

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

// One worker: the main thread needs the other core for the window and device.
constexpr unsigned decode_workers = 1;

// Lives until the textures are uploaded or the process exits: a failed start
// leaves through std::exit, which destroys it and so joins its worker.
std::optional<vkutil::PictureDecodes>& texture_decodes()
{
    static std::optional<vkutil::PictureDecodes> decodes;
    return decodes;
}

} // namespace

void VkEngine::start_texture_decodes()
{
    std::vector<std::string> files;
    for (const TextureFile& texture : production_textures) {
        files.emplace_back(texture.path);
    }
    texture_decodes().reset();
    texture_decodes().emplace(std::move(files), vkutil::side_every_device_takes, decode_workers);
}

void VkEngine::load_textures()
{
    if (!texture_decodes()) {
        start_texture_decodes();
    }
    size_t index = 0;
    for (const TextureFile& texture : production_textures) {
        upload_texture(texture.name, texture.path, texture.findBlackInterior, texture_decodes()->take(index++));
    }
    texture_decodes().reset();
}

void VkEngine::upload_texture(const std::string& name, const std::string& path, bool findBlackInterior,
                              vkutil::DecodedPicture picture)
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
    if (!vkutil::load_image_from_file(*this, path.c_str(), image, std::move(picture), inspect)) {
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
