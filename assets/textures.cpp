#include "assets/formats/black_interior.h"
#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "engine/vkutil/image_loading.h"
#include "engine/vkutil/picture_decodes.h"

#include <iterator>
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

// Both live until the textures are uploaded or the process exits: a failed
// start leaves through std::exit, which destroys them and so joins their
// threads.
std::optional<vkutil::PictureDecodes>& texture_decodes()
{
    static std::optional<vkutil::PictureDecodes> decodes;
    return decodes;
}

// The first texture, staged before the pipelines are built.
std::optional<vkutil::StagedPicture>& first_staged_texture()
{
    static std::optional<vkutil::StagedPicture> staged;
    return staged;
}

vkutil::StagedPicture stage_texture(VkEngine& engine, size_t index)
{
    return vkutil::stage_picture(engine, production_textures[index].path, texture_decodes()->take(index));
}

} // namespace

void VkEngine::start_texture_decodes()
{
    std::vector<std::string> files;
    for (const TextureFile& texture : production_textures) {
        files.emplace_back(texture.path);
    }
    // Whatever an earlier start left belongs to its device.
    first_staged_texture().reset();
    texture_decodes().reset();
    texture_decodes().emplace(std::move(files), vkutil::side_every_device_takes, decode_workers);
}

void VkEngine::stage_first_texture()
{
    if (!texture_decodes()) {
        start_texture_decodes();
    }
    first_staged_texture().emplace(stage_texture(*this, 0));
}

void VkEngine::load_textures()
{
    if (!first_staged_texture()) {
        stage_first_texture();
    }
    // Each picture is staged while the one before it is uploaded.
    constexpr size_t count = std::size(production_textures);
    vkutil::StagedPicture next = std::move(*first_staged_texture());
    first_staged_texture().reset();
    for (size_t index = 0; index < count; ++index) {
        vkutil::StagedPicture current = std::move(next);
        if (index + 1 < count) {
            next = stage_texture(*this, index + 1);
        }
        const TextureFile& texture = production_textures[index];
        upload_texture(texture.name, texture.findBlackInterior, std::move(current));
    }
    texture_decodes().reset();
}

void VkEngine::upload_texture(const std::string& name, bool findBlackInterior, vkutil::StagedPicture picture)
{
    const std::string path = picture.file;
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
    if (!vkutil::upload_staged_picture(*this, std::move(picture), image, inspect)) {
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
