#include "engine/vk_engine.h"

#include "engine/vk_bringup.h"
#include "production/production_content.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"
#include "sync/track_store.h"

void VkEngine::init(int32_t width, int32_t height, bool fullscreen, const std::string& title)
{
    // Decoding the textures takes about as long as the window and device.
    start_texture_decodes();
    if (!open_window(width, height, fullscreen, title)) {
        return; // no Vulkan: the entry point says so
    }

    // Later steps use what earlier ones made: keep this order.
    init_gpu();
    init_swapchain();
    init_commands();
    init_default_renderpass();
    init_framebuffers();
    init_content();
}

void VkEngine::init_without_window(uint32_t width, uint32_t height)
{
    start_texture_decodes();
    if (!vulkan_device_present()) {
        return; // the entry point says so
    }
    windowExtent = {width, height};
    init_gpu_without_window();
    require_picture_fits(windowExtent, deviceProperties.limits.maxImageDimension2D);
    init_final_target();
    init_depth_image();
    init_commands();
    init_final_renderpass();
    init_final_framebuffer();
    init_content();
}

// Everything after the final target: the same for a show and a render.
void VkEngine::init_content()
{
    init_sync_structures();
    init_descriptors();
    // Its copy into a staging buffer runs beside the pipelines' building.
    stage_first_texture();
    init_meshPipeline();
    init_postProcessPipeline();
    init_starPipeline();
    load_textures();
    create_meshes();
    init_scene();
    init_postProcessScene();

    // Every track file is read here, so all track data is in memory before the first frame.
    trackDevice = create_track_device(production_content::track_base_name);
    set_track_device(trackDevice);
    for (const char* name : track_names::production_tracks) {
        register_track(name);
    }

    initialized = true;
}
