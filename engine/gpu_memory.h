#pragma once
#include <vulkan/vulkan.h>
#include <cstdint>

// Our small GPU memory layer: one dedicated memory block per buffer or image.
// The production has a few dozen resources, far below any device's
// maxMemoryAllocationCount, which the allocator checks all the same.

struct GpuAllocator_T;
using GpuAllocator = GpuAllocator_T*;
struct GpuAllocation_T;
using GpuAllocation = GpuAllocation_T*;

enum class MemoryUsage {
    gpu_only,   // device-local
    cpu_only,   // host-visible and coherent, for staging
    cpu_to_gpu, // host-visible and coherent, written every frame, read by the GPU
};

struct AllocationRequest {
    MemoryUsage usage = MemoryUsage::gpu_only;
    VkMemoryPropertyFlags requiredFlags = 0;
};

struct AllocatedBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    GpuAllocation allocation = nullptr;
};

struct AllocatedImage {
    VkImage image = VK_NULL_HANDLE;
    GpuAllocation allocation = nullptr;
};

// objectNames: the instance has VK_EXT_debug_utils enabled, so allocation
// names can be given to the memory objects; otherwise names are ignored.
VkResult create_gpu_allocator(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device,
                              GpuAllocator* outAllocator, bool objectNames = false);
void destroy_gpu_allocator(GpuAllocator allocator);

VkResult gpu_create_buffer(GpuAllocator allocator, const VkBufferCreateInfo& bufferInfo,
                           const AllocationRequest& request, AllocatedBuffer* outBuffer);
VkResult gpu_create_image(GpuAllocator allocator, const VkImageCreateInfo& imageInfo, const AllocationRequest& request,
                          AllocatedImage* outImage);
void gpu_destroy_buffer(GpuAllocator allocator, AllocatedBuffer buffer);
void gpu_destroy_image(GpuAllocator allocator, AllocatedImage image);

VkResult gpu_map(GpuAllocator allocator, GpuAllocation allocation, void** outData);
void gpu_unmap(GpuAllocator allocator, GpuAllocation allocation);

// Names the allocation's memory (debug-utils object name where available).
void gpu_set_allocation_name(GpuAllocator allocator, GpuAllocation allocation, const char* name);

// The memory type a request gets: the first allowed type with every required
// property, preferring one that also has the preferred ones; -1 when none fits.
int32_t choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t allowedTypeBits,
                           VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred);
