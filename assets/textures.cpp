#include "assets/formats/black_interior.h"
#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "engine/vkutil/image_loading.h"
#include "engine/vkutil/picture_decodes.h"
#include "production/production_content.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using production_content::TextureFile;

// Loaded in the content list's order; the title's letters are each drawn with "black".
constexpr const auto& production_textures = production_content::textures;

// The picture frame's black interior is where the scene shows through.
constexpr std::string_view picture_frame_texture = production_content::frame_texture;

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
        upload_texture(texture.name, texture.name == picture_frame_texture, std::move(current));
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
