#include "engine/check_vk.h"
#include "engine/material.h"
#include "engine/pipeline_builder.h"
#include "engine/startup_failure.h"
#include "engine/shader_stage.h"
#include "engine/vk_engine.h"
#include "production/production_content.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* mesh_vertex_shader = production_content::mesh_vert_shader;
constexpr const char* mesh_fragment_shader = production_content::mesh_frag_shader;
constexpr const char* post_vertex_shader = production_content::post_vert_shader;
constexpr const char* post_fragment_shader = production_content::post_frag_shader;
constexpr const char* star_vertex_shader = production_content::star_vert_shader;
constexpr const char* star_fragment_shader = production_content::star_frag_shader;

// Both pipelines share one layout shape: set 0 (camera, scene), set 1 (two
// textures) and the push-constant block in both stages.
VkPipelineLayout create_production_layout(VkDevice device, VkDescriptorSetLayout globalSetLayout,
                                          VkDescriptorSetLayout textureSetLayout)
{
    const VkDescriptorSetLayout setLayouts[] = {globalSetLayout, textureSetLayout};
    VkPushConstantRange pushRange{};
    pushRange.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    pushRange.offset = 0;
    pushRange.size = sizeof(PushConstants);

    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = 2;
    info.pSetLayouts = setLayouts;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &pushRange;

    VkPipelineLayout layout = VK_NULL_HANDLE;
    check_vk(vkCreatePipelineLayout(device, &info, nullptr, &layout));
    return layout;
}

bool was_loaded(const std::vector<LoadedShader>& loaded, const char* path)
{
    for (const LoadedShader& shader : loaded) {
        if (shader.path == path) {
            return true;
        }
    }
    return false;
}

// A pipeline without one of its stages, or no pipeline at all, would only
// fail later at the first draw; stop start-up now and say which file is at fault.
void require_shaders_loaded(const std::vector<LoadedShader>& loaded, const char* vertexPath, const char* fragmentPath)
{
    for (const char* path : {vertexPath, fragmentPath}) {
        if (!was_loaded(loaded, path)) {
            fail_startup(std::string("Start-up stopped: shader file \"") + path +
                         "\" is missing or is not valid SPIR-V");
        }
    }
}

// One pipeline for subpass 0 of renderPass from the shaders just loaded; the
// fragment stage's boolean constants 0, 1, ... take `fragmentSwitches` in
// order, the others keep the shader's defaults.
VkPipeline build_from_loaded_shaders(VkEngine& engine, VkPipelineLayout layout, VkRenderPass renderPass,
                                     const VertexLayout& vertexLayout, const PipelineChoices& choices,
                                     const char* vertexPath, const char* fragmentPath,
                                     std::initializer_list<VkBool32> fragmentSwitches = {})
{
    require_shaders_loaded(engine.loadedShaders, vertexPath, fragmentPath);

    std::vector<VkSpecializationMapEntry> entries;
    for (uint32_t id = 0; id < fragmentSwitches.size(); ++id) {
        entries.push_back({id, uint32_t(id * sizeof(VkBool32)), sizeof(VkBool32)});
    }
    const VkSpecializationInfo constants{uint32_t(entries.size()), entries.data(),
                                         fragmentSwitches.size() * sizeof(VkBool32), std::data(fragmentSwitches)};

    GraphicsPipelineBuilder builder;
    apply_standard_pipeline_state(builder, vertexLayout, choices);
    for (const LoadedShader& shader : engine.loadedShaders) {
        VkPipelineShaderStageCreateInfo stage = shader_stage_info(shader);
        if (shader.stage == VK_SHADER_STAGE_FRAGMENT_BIT && !entries.empty()) {
            stage.pSpecializationInfo = &constants;
        }
        builder.shaderStages.push_back(stage);
    }
    builder.pipelineLayout = layout;
    const VkPipeline pipeline = builder.build(engine.device, renderPass);
    if (pipeline == VK_NULL_HANDLE) {
        fail_startup(std::string("Start-up stopped: the pipeline of \"") + vertexPath + "\" and \"" + fragmentPath +
                     "\" could not be created");
    }
    return pipeline;
}

// The pipelines made from the shaders just loaded no longer need their modules.
void free_loaded_shaders(VkEngine& engine)
{
    for (const LoadedShader& shader : engine.loadedShaders) {
        vkDestroyShaderModule(engine.device, shader.module, nullptr);
    }
    engine.loadedShaders.clear();
}

void load_shader_pair(VkEngine& engine, const char* vertexPath, const char* fragmentPath)
{
    engine.load_shader_file(vertexPath);
    engine.load_shader_file(fragmentPath);
}

// The pipelines share the layout, which goes after them.
void queue_pipeline_destruction(VkEngine& engine, std::vector<VkPipeline> pipelines, VkPipelineLayout layout)
{
    const VkDevice device = engine.device;
    engine.cleanupQueue.push([device, pipelines, layout]() {
        for (const VkPipeline pipeline : pipelines) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        vkDestroyPipelineLayout(device, layout, nullptr);
    });
}

} // namespace

void VkEngine::init_meshPipeline()
{
    // The layout comes before the shaders here (the post-process pipeline
    // loads first), which fixes the order of the shader lines on the console.
    const VkPipelineLayout layout = create_production_layout(device, globalSetLayout, textureSetLayout);
    load_shader_pair(*this, mesh_vertex_shader, mesh_fragment_shader);
    // The planet's far hemisphere lies behind its near one: culling it spares
    // the rasteriser half the planet's fragments. The letters face the camera.
    // The shader's constant LETTER_STEPS: off for the planet, on for the letters.
    const auto build_variant = [&](VkBool32 letterSteps) {
        return build_from_loaded_shaders(*this, layout, offscreenPasses.back().renderPass,
                                         MeshVertex::vertex_layout(), {.cullMode = VK_CULL_MODE_BACK_BIT},
                                         mesh_vertex_shader, mesh_fragment_shader, {letterSteps});
    };
    const VkPipeline planetPipeline = build_variant(VK_FALSE);
    const VkPipeline letterPipeline = build_variant(VK_TRUE);
    free_loaded_shaders(*this);
    // The planet's material, then one per title letter.
    register_material(planetPipeline, layout, planet_material_name);
    for (const char letter : std::string_view(production_content::title)) {
        if (letter != ' ') {
            register_material(letterPipeline, layout, letter_material_name(letter));
        }
    }
    queue_pipeline_destruction(*this, {planetPipeline, letterPipeline}, layout);
}

void VkEngine::init_postProcessPipeline()
{
    load_shader_pair(*this, post_vertex_shader, post_fragment_shader);
    const VkPipelineLayout layout = create_production_layout(device, globalSetLayout, textureSetLayout);
    // The full-window triangle is all the pass draws: testing and writing
    // depth for each of its pixels would be work for nothing.
    const PipelineChoices choices{.depthTest = false, .depthWrite = false};
    // The shader's constants: COMPOSE_FRAME, then FETCH_FRAME.
    const auto build_variant = [&](VkBool32 composeFrame, VkBool32 fetchFrame) {
        return build_from_loaded_shaders(*this, layout, renderPass, MeshVertex::vertex_layout(), choices,
                                         post_vertex_shader, post_fragment_shader, {composeFrame, fetchFrame});
    };
    const VkPipeline composing = build_variant(VK_TRUE, VK_FALSE);
    // The same composition reading the frame picture texel for texel, for a
    // window of the picture's size.
    const VkPipeline composingByTexel = build_variant(VK_TRUE, VK_TRUE);
    // The frame picture left out, for the window's part that shows only the
    // picture's black centre.
    const VkPipeline interior = build_variant(VK_FALSE, VK_FALSE);
    free_loaded_shaders(*this);
    register_material(composing, layout, post_process_material_name);
    register_material(composingByTexel, layout, post_process_texel_material_name);
    register_material(interior, layout, post_process_interior_material_name);
    queue_pipeline_destruction(*this, {composing, composingByTexel, interior}, layout);
}

void VkEngine::init_starPipeline()
{
    load_shader_pair(*this, star_vertex_shader, star_fragment_shader);
    const VkPipelineLayout layout = create_production_layout(device, globalSetLayout, textureSetLayout);
    // Drawn after the planet and the letters at the far depth, so a star shows
    // only where nothing was drawn; the vertex shader places each star's small
    // square from the vertex index alone.
    const VkPipeline pipeline =
        build_from_loaded_shaders(*this, layout, offscreenPasses.back().renderPass, VertexLayout{},
                                  {.depthWrite = false}, star_vertex_shader, star_fragment_shader);
    free_loaded_shaders(*this);
    register_material(pipeline, layout, star_material_name);
    queue_pipeline_destruction(*this, {pipeline}, layout);
}

Material* VkEngine::register_material(VkPipeline pipeline, VkPipelineLayout layout, const std::string& name)
{
    const auto entry = materials.insert_or_assign(name, Material{VK_NULL_HANDLE, pipeline, layout}).first;
    return &entry->second;
}

Material* VkEngine::find_material(const std::string& name)
{
    const auto entry = materials.find(name);
    return entry == materials.end() ? nullptr : &entry->second;
}
