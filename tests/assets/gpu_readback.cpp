/*
 * Brings GPU results back to the CPU so that tests can compare them. read_buffer copies a buffer
 * with a transfer command, and read_texels samples an image in a compute shader that writes floats
 * to a storage buffer. Both record a barrier towards the host, submit through submit_one_shot, and
 * finish in take_contents, which copies the data out and frees the buffer. They rely on the GPU
 * having finished when submit_one_shot returns, because the memory is mapped and the objects are
 * destroyed straight afterwards.
 */
#include "tests/assets/gpu_readback.h"

#include "engine/check_vk.h"
#include "engine/vk_structs.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The caller owns the result and passes it to take_contents, which destroys it. The memory is
// cpu_only because it is mapped there.
AllocatedBuffer make_host_buffer(VkEngine& engine, VkDeviceSize size, VkBufferUsageFlags usage)
{
    AllocatedBuffer buffer;
    check_vk(gpu_create_buffer(engine.allocator, buffer_info(size, usage), AllocationRequest{MemoryUsage::cpu_only},
                               &buffer));
    return buffer;
}

// Makes what the GPU wrote visible to the mapped memory the test reads next.
void barrier_to_host(VkCommandBuffer commands, VkPipelineStageFlags stage, VkAccessFlags access)
{
    // Waiting for the GPU to finish does not by itself make its writes visible to the host. The
    // stage and access passed in must be those of the command that wrote: transfer for a copy,
    // compute shader for a dispatch.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = access;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, stage, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Ends the buffer's life, so its handle must not be used afterwards. The count is in elements of
// T, not bytes, and the contents are copied out before the memory is unmapped.
template <typename T>
std::vector<T> take_contents(VkEngine& engine, AllocatedBuffer buffer, size_t count)
{
    void* mapped = nullptr;
    check_vk(gpu_map(engine.allocator, buffer.allocation, &mapped));
    std::vector<T> contents(count);
    std::memcpy(contents.data(), mapped, count * sizeof(T));
    gpu_unmap(engine.allocator, buffer.allocation);
    gpu_destroy_buffer(engine.allocator, buffer);
    return contents;
}

VkShaderModule load_shader(VkDevice device, const char* path)
{
    const std::string code = read_text(path);
    // A SPIR-V header alone is five words, 20 bytes, so a usable module has to be longer.
    EXPECT_GT(code.size(), 20u) << path;
    // Vulkan takes the code as 32-bit words, so the bytes are copied into storage with that
    // alignment instead of casting the string's pointer.
    std::vector<uint32_t> words(code.size() / 4);
    std::memcpy(words.data(), code.data(), words.size() * 4);
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check_vk(vkCreateShaderModule(device, &info, nullptr, &module));
    return module;
}

} // namespace

std::vector<uint8_t> read_buffer(VkEngine& engine, VkBuffer buffer, VkDeviceSize size)
{
    // The buffer being read must itself have been created with transfer-source usage, or the copy
    // is not valid.
    const AllocatedBuffer readback = make_host_buffer(engine, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    engine.submit_one_shot([&](VkCommandBuffer commands) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(commands, buffer, readback.buffer, 1, &region);
        barrier_to_host(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
    });
    return take_contents<uint8_t>(engine, readback, size);
}

std::vector<float> read_texels(VkEngine& engine, VkImageView view, uint32_t width, uint32_t height,
                               const char* shader_path)
{
    VkDevice device = engine.device;
    // Four floats a texel: a 2 x 3 image needs 96 bytes. The first factor is widened so that the
    // product is not computed in 32 bits.
    const VkDeviceSize size = VkDeviceSize(width) * height * 4 * sizeof(float);
    const AllocatedBuffer texels = make_host_buffer(engine, size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);

    VkSamplerCreateInfo sampler_info{};
    sampler_info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Nearest filtering returns single texels; linear filtering could blend neighbours and spoil
    // the comparison.
    sampler_info.magFilter = VK_FILTER_NEAREST;
    sampler_info.minFilter = VK_FILTER_NEAREST;
    VkSampler sampler = VK_NULL_HANDLE;
    check_vk(vkCreateSampler(device, &sampler_info, nullptr, &sampler));

    // The shader at shader_path must declare the same bindings: the image at 0 and the output
    // buffer at 1.
    const VkDescriptorSetLayoutBinding bindings[] = {
        {0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
    };
    VkDescriptorSetLayoutCreateInfo set_layout_info{};
    set_layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_layout_info.bindingCount = 2;
    set_layout_info.pBindings = bindings;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    check_vk(vkCreateDescriptorSetLayout(device, &set_layout_info, nullptr, &set_layout));

    const VkDescriptorPoolSize pool_sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
                                               {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}};
    VkDescriptorPoolCreateInfo pool_info{};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // One set with one descriptor of each kind is all that is allocated from this pool.
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 2;
    pool_info.pPoolSizes = pool_sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    check_vk(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool));

    VkDescriptorSetAllocateInfo set_info{};
    set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    set_info.descriptorPool = pool;
    set_info.descriptorSetCount = 1;
    set_info.pSetLayouts = &set_layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    check_vk(vkAllocateDescriptorSets(device, &set_info, &set));

    // No layout transition is recorded here, so the image must already be in the shader-read
    // layout.
    const VkDescriptorImageInfo image_info{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // From here on this name hides the buffer_info function that make_host_buffer calls.
    const VkDescriptorBufferInfo buffer_info{texels.buffer, 0, size};
    VkWriteDescriptorSet writes[2]{};
    for (int i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = uint32_t(i);
        writes[i].descriptorCount = 1;
        // Taken from the layout's table by index, so the types written cannot drift from those
        // declared.
        writes[i].descriptorType = bindings[i].descriptorType;
    }
    writes[0].pImageInfo = &image_info;
    writes[1].pBufferInfo = &buffer_info;
    vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

    VkPipelineLayoutCreateInfo layout_info{};
    layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    check_vk(vkCreatePipelineLayout(device, &layout_info, nullptr, &layout));

    VkComputePipelineCreateInfo pipeline_info{};
    pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline_info.stage.module = load_shader(device, shader_path);
    pipeline_info.stage.pName = "main";
    pipeline_info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    check_vk(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline));

    engine.submit_one_shot([&](VkCommandBuffer commands) {
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
        // A single workgroup is started, so the shader has to cover all width x height texels
        // within it.
        vkCmdDispatch(commands, 1, 1, 1);
        barrier_to_host(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    });

    vkDestroyPipeline(device, pipeline, nullptr);
    // The module is known only through pipeline_info, which is why it is destroyed from there.
    vkDestroyShaderModule(device, pipeline_info.stage.module, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    // Destroying the pool frees the set allocated from it, so the set has no call of its own.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    vkDestroySampler(device, sampler, nullptr);
    return take_contents<float>(engine, texels, size_t(width) * height * 4);
}
