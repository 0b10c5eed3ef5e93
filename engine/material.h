#pragma once
#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <string>

// The materials' names: the engine registers them with its pipelines and
// the scene looks them up to draw with.
inline constexpr char planet_material_name[] = "flowmap";
inline constexpr char post_process_material_name[] = "postprocess";
inline constexpr char post_process_texel_material_name[] = "postprocess_texel";
inline constexpr char post_process_interior_material_name[] = "postprocess_interior";
inline constexpr char star_material_name[] = "stars";

// A title letter's material: "font" and the letter.
inline std::string letter_material_name(char letter)
{
    return std::string("font") + letter;
}

struct Material {
    VkDescriptorSet textureSet = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
};

// Pushed for every draw, to both stages.
struct PushConstants {
    glm::vec4 params{0.0f};
    glm::mat4 model{1.0f};
    float reveal = 0.0f;
    float time = 0.0f;
};
static_assert(sizeof(PushConstants) == 88);
