#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"
#include "engine/vk_structs.h"

#include <iterator>

namespace {

// Upper limit on sets allocated from the pool at one time; init_descriptors itself takes one per
// frame slot.
constexpr uint32_t max_descriptor_sets = 10;

// One descriptor per binding, with no immutable samplers.
VkDescriptorSetLayoutBinding layout_binding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages)
{
    return VkDescriptorSetLayoutBinding{binding, type, 1, stages, nullptr};
}

// Taking the array by reference makes the compiler reject anything but two bindings, which keeps
// bindingCount true.
VkDescriptorSetLayout create_set_layout(VkDevice device, const VkDescriptorSetLayoutBinding (&bindings)[2],
                                        const char* what)
{
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 2;
    info.pBindings = bindings;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    require_vk(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout), what);
    return layout;
}

AllocatedBuffer create_uniform_buffer(GpuAllocator allocator, VkDeviceSize size)
{
    const VkBufferCreateInfo info = buffer_info(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    AllocatedBuffer buffer;
    check_vk(gpu_create_buffer(allocator, info, AllocationRequest{MemoryUsage::cpu_to_gpu}, &buffer));
    return buffer;
}

// The buffer record is copied into the callback, so later changes to the engine's own copy do not
// reach it.
void push_buffer_cleanup(CleanupQueue& queue, GpuAllocator allocator, AllocatedBuffer buffer)
{
    queue.push([allocator, buffer] { gpu_destroy_buffer(allocator, buffer); });
}

} // namespace

// Rounds size up to the next multiple of the device's uniform offset alignment. With an alignment
// of 256, a size of 80 gives 335 with the low eight bits cleared, so 256; 256 stays 256, and 300
// becomes 512.
uint64_t VkEngine::align_uniform_size(uint64_t size) const
{
    const uint64_t alignment = deviceProperties.limits.minUniformBufferOffsetAlignment;
    // Without this, the mask below would be zero and every size would come out as zero.
    if (alignment == 0) {
        return size;
    }
    // Clearing bits this way works only for powers of two, which Vulkan guarantees for this limit.
    return (size + alignment - 1) & ~(alignment - 1);
}

void VkEngine::init_descriptors()
{
    const VkDescriptorSetLayoutBinding globalBindings[2] = {
        layout_binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT),
        layout_binding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT),
    };
    globalSetLayout = create_set_layout(device, globalBindings, "Could not create the layout of descriptor set 0");

    const VkDescriptorPoolSize poolSizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 10},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 10},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 10},
    };
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = max_descriptor_sets;
    poolInfo.poolSizeCount = static_cast<uint32_t>(std::size(poolSizes));
    poolInfo.pPoolSizes = poolSizes;
    require_vk(vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool),
               "Could not create the descriptor pool");

    // One scene record per frame slot, each at an offset the GPU accepts as dynamic.
    const uint64_t sceneRecordSize = align_uniform_size(sizeof(SceneUniformData));
    sceneUniformBuffer = create_uniform_buffer(allocator, frame_slot_count * sceneRecordSize);

    for (FrameResources& frame : frames) {
        frame.cameraBuffer = create_uniform_buffer(allocator, sizeof(CameraUniformData));

        VkDescriptorSetAllocateInfo allocateInfo{};

        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = descriptorPool;
        allocateInfo.descriptorSetCount = 1;
        allocateInfo.pSetLayouts = &globalSetLayout;
        require_vk(vkAllocateDescriptorSets(device, &allocateInfo, &frame.globalSet),
                   "Could not allocate a frame's descriptor set 0");

        const VkDescriptorBufferInfo cameraInfo{frame.cameraBuffer.buffer, 0, sizeof(CameraUniformData)};
        const VkDescriptorBufferInfo sceneInfo{sceneUniformBuffer.buffer, 0, sizeof(SceneUniformData)};
        VkWriteDescriptorSet writes[2]{};
        writes[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, frame.globalSet, 0,      0, 1,
                     VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,      nullptr, &cameraInfo,     nullptr};
        writes[1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    nullptr, frame.globalSet, 1,      0, 1,
                     VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, nullptr, &sceneInfo,      nullptr};
        vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);
    }

    // The mesh pipeline reads its second texture, the flow map, per vertex.
    const VkDescriptorSetLayoutBinding textureBindings[2] = {
        layout_binding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
        layout_binding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT),
    };
    textureSetLayout = create_set_layout(device, textureBindings, "Could not create the layout of descriptor set 1");

    push_buffer_cleanup(cleanupQueue, allocator, sceneUniformBuffer);
    cleanupQueue.push([device = device, setLayout = globalSetLayout, pool = descriptorPool] {
        destroy_reported("descriptor set layout", vkDestroyDescriptorSetLayout, device, setLayout);
        destroy_reported("descriptor pool", vkDestroyDescriptorPool, device, pool);
    });
    for (const FrameResources& frame : frames) {
        push_buffer_cleanup(cleanupQueue, allocator, frame.cameraBuffer);
    }
    cleanupQueue.push([device = device, setLayout = textureSetLayout] {
        destroy_reported("descriptor set layout", vkDestroyDescriptorSetLayout, device, setLayout);
    });
}
