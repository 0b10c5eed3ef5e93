#include "engine/check_vk.h"
#include "engine/material.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "production/production_content.h"
#include "scene/scene_composition.h"

#include <glm/gtc/matrix_transform.hpp>
#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view title_text = production_content::title;
// One letter object per letter track.
static_assert(std::ranges::count_if(title_text, [](char c) { return c != ' '; }) == title_letter_count);
constexpr double title_spacing = 1.6;
constexpr double title_left = -4.8;
constexpr float title_depth = -20.0f;

// Linear filtering, repeat addressing, top mip level only.
VkSampler create_standard_sampler(VkDevice device)
{
    // Zero initialisation leaves maxLod at 0, and that is what holds every read to the top mip
    // level.
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;

    VkSampler sampler = VK_NULL_HANDLE;
    check_vk(vkCreateSampler(device, &info, nullptr, &sampler));
    return sampler;
}

void queue_sampler_destruction(CleanupQueue& queue, VkDevice device, VkSampler sampler)
{
    // The handles are captured by value, because the callers' local variables are gone by the time
    // a queued entry runs.
    queue.push([device, sampler]() { vkDestroySampler(device, sampler, nullptr); });
}

// An image view with the layout the image will be in when a shader samples it. Vulkan requires the
// descriptor to name that layout, and the offscreen image's differs from the default here.
struct SampledImage {
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
};

// Vulkan reads imageInfo during the update call, so a local is enough. The set must not be in use
// by a pending command buffer when it is rewritten.
void write_image_binding(VkDevice device, VkDescriptorSet set, uint32_t binding, VkSampler sampler, SampledImage image)
{
    VkDescriptorImageInfo imageInfo{};
    imageInfo.sampler = sampler;
    imageInfo.imageView = image.view;
    imageInfo.imageLayout = image.layout;

    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

// Gives a material its own set 1: binding 0 and binding 1, one sampler for both.
void fill_texture_set(VkEngine& engine, Material& material, VkSampler sampler, SampledImage binding0,
                      SampledImage binding1)
{
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocInfo.descriptorPool = engine.descriptorPool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &engine.textureSetLayout;
    // The handle goes straight into the material, where draw_object_range finds it and binds it as
    // set 1. A material whose textureSet stays null skips that bind.
    check_vk(vkAllocateDescriptorSets(engine.device, &allocInfo, &material.textureSet));

    write_image_binding(engine.device, material.textureSet, 0, sampler, binding0);
    write_image_binding(engine.device, material.textureSet, 1, sampler, binding1);
}

// The scene is only composed from what start-up made; a name that is not
// there means an earlier step failed, and nothing sensible can be drawn.
Mesh& require_mesh(VkEngine& engine, const std::string& name)
{
    Mesh* mesh = engine.find_mesh(name);
    if (mesh == nullptr) {
        // This call must not return, since the pointer is dereferenced just below.
        fail_startup("Start-up stopped: mesh \"" + name + "\" was not created");
    }
    return *mesh;
}

Material& require_material(VkEngine& engine, const std::string& name)
{
    Material* material = engine.find_material(name);
    if (material == nullptr) {
        fail_startup("Start-up stopped: material \"" + name + "\" was not created");
    }
    return *material;
}

SampledImage require_texture(VkEngine& engine, const std::string& name)
{
    const auto entry = engine.textures.find(name);
    // An entry can exist in the map without a usable view, so a null view is treated like a
    // missing name.
    if (entry == engine.textures.end() || entry->second.imageView == VK_NULL_HANDLE) {
        fail_startup("Start-up stopped: texture \"" + name + "\" was not loaded");
    }
    return {entry->second.imageView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// The offscreen pass leaves its colour image in the general layout.
SampledImage offscreen_colour(const VkEngine& engine)
{
    return {engine.offscreenPasses.front().color.view, VK_IMAGE_LAYOUT_GENERAL};
}

} // namespace

// Runs after the pipelines, textures and meshes exist, because it looks all of them up by name.
void VkEngine::init_scene()
{
    Material& planetMaterial = require_material(*this, planet_material_name);
    // The stored matrix stays at identity. planet_model applies each frame's turn and move on top
    // of it without writing back, and the final pass pushes it unchanged.
    sceneObjects.planet =
        SceneObject{&require_mesh(*this, "planet"), &planetMaterial, glm::translate(glm::mat4{1.0f}, glm::vec3{0.0f})};

    const VkSampler sampler = create_standard_sampler(device);
    fill_texture_set(*this, planetMaterial, sampler, require_texture(*this, production_content::jupiter_color_texture),
                     require_texture(*this, production_content::jupiter_flowmap_texture));
    queue_sampler_destruction(cleanupQueue, device, sampler);

    // The space keeps its place in the row but draws nothing.
    size_t letterCount = 0;
    // Two counters run here: i is the place in the row and letterCount the slot in the array. For
    // a title "A B", A goes to slot 0 at x = -4.8 and B to slot 1 at 2 * 1.6 - 4.8 = -1.6. Slots
    // follow title order, so they match the letterReveal indices, and the static_assert above
    // keeps letterCount within them.
    for (size_t i = 0; i < title_text.size(); ++i) {
        if (title_text[i] == ' ') {
            continue;
        }
        // A terminated string rather than a char, because initChar also uses it as the name of the
        // letter's texture.
        const char letter[2] = {title_text[i], '\0'};
        const float x = static_cast<float>(i * title_spacing + title_left);
        sceneObjects.letters[letterCount] = initChar(letter, glm::vec3{x, 0.0f, title_depth});
        ++letterCount;
    }
}

// The first character selects the material and the whole string names the texture. The texture set
// belongs to the material, so different letters need different materials to show different images.
SceneObject VkEngine::initChar(const char* letter, glm::vec3 position)
{
    Material& material = require_material(*this, letter_material_name(letter[0]));
    const SceneObject object{&require_mesh(*this, "quad"), &material, glm::translate(glm::mat4{1.0f}, position)};

    const VkSampler sampler = create_standard_sampler(device);
    // A letter has no second image, so the black texture fills binding 1 and neither binding is
    // left unwritten.
    fill_texture_set(*this, material, sampler, require_texture(*this, letter),
                     require_texture(*this, production_content::black_texture));
    queue_sampler_destruction(cleanupQueue, device, sampler);
    return object;
}

void VkEngine::init_postProcessScene()
{
    starMaterial = &require_material(*this, star_material_name);
    Material& material = require_material(*this, post_process_material_name);
    postProcessObjects.push_back(SceneObject{&require_mesh(*this, "triangle"), &material, glm::mat4{1.0f}});

    postProcessSampler = create_standard_sampler(device);
    fill_texture_set(*this, material, postProcessSampler, offscreen_colour(*this),
                     require_texture(*this, production_content::frame_texture));
    queue_sampler_destruction(cleanupQueue, device, postProcessSampler);

    // The same triangle and images, composing texel for texel, then drawn
    // only over the frame picture's black centre.
    for (const char* variant : {post_process_texel_material_name, post_process_interior_material_name}) {
        Material& sameImages = require_material(*this, variant);
        sameImages.textureSet = material.textureSet;
        postProcessObjects.push_back(SceneObject{&require_mesh(*this, "triangle"), &sameImages, glm::mat4{1.0f}});
    }
    framePicture = &textures.at(production_content::frame_texture);
}

// After the offscreen target was re-created at a new window size.
void bind_offscreen_image(VkEngine& engine)
{
    // Binding 1 keeps the frame picture, which does not depend on the window size.
    write_image_binding(engine.device, engine.postProcessObjects.front().material->textureSet, 0,
                        engine.postProcessSampler, offscreen_colour(engine));
}
