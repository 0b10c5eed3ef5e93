/*
 * Gives each Vulkan buffer or image a memory block of its own and keeps count of the live blocks.
 * Creation makes the Vulkan object, asks it for its memory requirements, picks a memory type,
 * allocates and binds; a failure at a step undoes the earlier ones and leaves the caller's output
 * untouched. Destruction takes the object first, then its block. The allocator record carries the
 * device and the block count through all of this, so it must outlive every resource made with it.
 * The counts are plain integers, so calls that change them must not overlap.
 */
#include "engine/gpu_memory.h"

#include "engine/destruction_observer.h"

// What the opaque GpuAllocator handle points to. It borrows the device, which must still exist
// when resources are created, mapped or freed.
struct GpuAllocator_T {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    uint32_t maxAllocationCount = 0;
    // Goes up only after a successful vkAllocateMemory and down in free_memory, so a failed
    // attempt uses up none of the limit.
    uint32_t liveAllocationCount = 0;
    PFN_vkSetDebugUtilsObjectNameEXT setObjectName = nullptr;
};

// One per memory block, on the heap, so that copies of an AllocatedBuffer or AllocatedImage share
// the same map count.
struct GpuAllocation_T {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Non-null only while mapCount is above zero.
    void* mapped = nullptr;
    uint32_t mapCount = 0; // nested maps share one vkMapMemory
};

namespace {

struct MemoryFlags {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
};

MemoryFlags flags_for(const AllocationRequest& request)
{
    // Coherent memory makes CPU writes visible without flushing mapped ranges by hand.
    constexpr VkMemoryPropertyFlags hostCoherent =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    MemoryFlags flags;
    switch (request.usage) {
    case MemoryUsage::gpu_only:
        flags.required = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case MemoryUsage::cpu_only:
        flags.required = hostCoherent;
        break;
    case MemoryUsage::cpu_to_gpu:
        // Memory the GPU reads fast and the CPU can still write, where it exists.
        flags.required = hostCoherent;
        flags.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    }
    // The caller's flags can only narrow the choice: they add to what the usage demands and never
    // relax it.
    flags.required |= request.requiredFlags;
    return flags;
}

// One dedicated block for one resource; nothing is made when a step fails.
VkResult allocate_memory(GpuAllocator allocator, const VkMemoryRequirements& requirements,
                         const AllocationRequest& request, GpuAllocation* outAllocation)
{
    // Tested before the driver is asked: with a limit of 4096, the 4096th block is still granted
    // and the next one is refused.
    if (allocator->liveAllocationCount >= allocator->maxAllocationCount) {
        return VK_ERROR_TOO_MANY_OBJECTS;
    }
    const MemoryFlags flags = flags_for(request);
    const int32_t typeIndex =
        choose_memory_type(allocator->memoryProperties, requirements.memoryTypeBits, flags.required, flags.preferred);
    if (typeIndex < 0) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The size comes from the driver's requirements, which may exceed the size asked for when the
    // buffer or image was created.
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = static_cast<uint32_t>(typeIndex);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = vkAllocateMemory(allocator->device, &info, nullptr, &memory);
    if (result != VK_SUCCESS) {
        return result;
    }
    *outAllocation = new GpuAllocation_T{memory};
    ++allocator->liveAllocationCount;
    return VK_SUCCESS;
}

// Accepts null because bind_own_memory also comes here when no block was allocated. Freeing a
// block that is still mapped unmaps it too.
void free_memory(GpuAllocator allocator, GpuAllocation allocation)
{
    if (allocation == nullptr) {
        return;
    }
    vkFreeMemory(allocator->device, allocation->memory, nullptr);
    delete allocation;
    --allocator->liveAllocationCount;
}

// Gives a freshly made buffer or image a block of its own. When that fails
// the object is destroyed and nothing stays allocated.
template <typename Handle, typename GetRequirements, typename BindMemory, typename DestroyHandle>
VkResult bind_own_memory(GpuAllocator allocator, Handle handle, const AllocationRequest& request,
                         GetRequirements getRequirements, BindMemory bindMemory, DestroyHandle destroyHandle,
                         GpuAllocation* outAllocation)
{
    VkMemoryRequirements requirements{};
    getRequirements(allocator->device, handle, &requirements);
    GpuAllocation allocation = nullptr;
    VkResult result = allocate_memory(allocator, requirements, request, &allocation);
    if (result == VK_SUCCESS) {
        // Offset 0 meets whatever alignment the resource asks for, since nothing else lives in the
        // block.
        result = bindMemory(allocator->device, handle, allocation->memory, 0);
    }
    if (result != VK_SUCCESS) {
        free_memory(allocator, allocation);
        destroyHandle(allocator->device, handle, nullptr);
        return result;
    }
    *outAllocation = allocation;
    return VK_SUCCESS;
}

} // namespace

// Walks the types in the driver's order and remembers the first that merely suffices. Say type 0
// is device-local, type 1 host-visible and coherent, type 2 all three, and all are allowed: a
// cpu_to_gpu request skips 0, keeps 1 as fallback and returns 2. If bit 2 of allowedTypeBits were
// clear, it would return 1.
int32_t choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t allowedTypeBits,
                           VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred)
{
    int32_t fallback = -1;
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags available = properties.memoryTypes[i].propertyFlags;
        if ((allowedTypeBits & (1u << i)) == 0 || (available & required) != required) {
            continue;
        }
        // With no preferred flags this holds at once, so the first type that suffices is returned.
        if ((available & preferred) == preferred) {
            return static_cast<int32_t>(i);
        }
        if (fallback < 0) {
            fallback = static_cast<int32_t>(i);
        }
    }
    return fallback;
}

VkResult create_gpu_allocator(VkInstance instance, VkPhysicalDevice physicalDevice, VkDevice device,
                              GpuAllocator* outAllocator, bool objectNames)
{
    if (instance == VK_NULL_HANDLE || physicalDevice == VK_NULL_HANDLE || device == VK_NULL_HANDLE) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    auto* allocator = new GpuAllocator_T;
    allocator->device = device;
    // Memory types and limits are fixed for a physical device, so one query here serves every
    // later allocation.
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &allocator->memoryProperties);
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    allocator->maxAllocationCount = properties.limits.maxMemoryAllocationCount;
    if (objectNames) {
        // An extension function has to be looked up by name. If the lookup gives null,
        // gpu_set_allocation_name simply does nothing.
        allocator->setObjectName = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(instance, "vkSetDebugUtilsObjectNameEXT"));
    }
    *outAllocator = allocator;
    return VK_SUCCESS;
}

void destroy_gpu_allocator(GpuAllocator allocator)
{
    if (allocator == nullptr) {
        return;
    }
    // Taken before the delete, because the report afterwards still needs the value.
    const uint64_t handle = handle_bits(allocator);
    delete allocator;
    report_destroyed("allocator", handle);
}

VkResult gpu_create_buffer(GpuAllocator allocator, const VkBufferCreateInfo& bufferInfo,
                           const AllocationRequest& request, AllocatedBuffer* outBuffer)
{
    // Vulkan forbids empty buffers; refuse before the driver sees one.
    if (bufferInfo.size == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    VkResult result = vkCreateBuffer(allocator->device, &bufferInfo, nullptr, &buffer);
    if (result != VK_SUCCESS) {
        return result;
    }
    GpuAllocation allocation = nullptr;
    // On failure bind_own_memory has already destroyed the buffer, so there is nothing left to
    // release here.
    result = bind_own_memory(allocator, buffer, request, vkGetBufferMemoryRequirements, vkBindBufferMemory,
                             vkDestroyBuffer, &allocation);
    if (result == VK_SUCCESS) {
        *outBuffer = AllocatedBuffer{buffer, allocation};
    }
    return result;
}

VkResult gpu_create_image(GpuAllocator allocator, const VkImageCreateInfo& imageInfo, const AllocationRequest& request,
                          AllocatedImage* outImage)
{
    const VkExtent3D& extent = imageInfo.extent;
    if (extent.width == 0 || extent.height == 0 || extent.depth == 0) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkImage image = VK_NULL_HANDLE;
    VkResult result = vkCreateImage(allocator->device, &imageInfo, nullptr, &image);
    if (result != VK_SUCCESS) {
        return result;
    }
    GpuAllocation allocation = nullptr;
    result = bind_own_memory(allocator, image, request, vkGetImageMemoryRequirements, vkBindImageMemory, vkDestroyImage,
                             &allocation);
    if (result == VK_SUCCESS) {
        *outImage = AllocatedImage{image, allocation};
    }
    return result;
}

// A default-constructed AllocatedBuffer is ignored. The struct comes by value, so the caller's
// copy keeps its old handles and must not be used or passed in again. The GPU must have finished
// with the buffer.
void gpu_destroy_buffer(GpuAllocator allocator, AllocatedBuffer buffer)
{
    if (buffer.buffer == VK_NULL_HANDLE) {
        return;
    }
    destroy_reported("buffer", vkDestroyBuffer, allocator->device, buffer.buffer);
    free_memory(allocator, buffer.allocation);
}

void gpu_destroy_image(GpuAllocator allocator, AllocatedImage image)
{
    if (image.image == VK_NULL_HANDLE) {
        return;
    }
    destroy_reported("image", vkDestroyImage, allocator->device, image.image);
    free_memory(allocator, image.allocation);
}

// Only the first of several nested maps reaches the driver; later ones get the same pointer to the
// start of the block. The memory must be host-visible, which cpu_only and cpu_to_gpu ensure. A
// failed map leaves the count at zero, so it needs no gpu_unmap.
VkResult gpu_map(GpuAllocator allocator, GpuAllocation allocation, void** outData)
{
    if (allocation->mapCount == 0) {
        const VkResult result =
            vkMapMemory(allocator->device, allocation->memory, 0, VK_WHOLE_SIZE, 0, &allocation->mapped);
        if (result != VK_SUCCESS) {
            return result;
        }
    }
    ++allocation->mapCount;
    *outData = allocation->mapped;
    return VK_SUCCESS;
}

void gpu_unmap(GpuAllocator allocator, GpuAllocation allocation)
{
    if (allocation->mapCount == 0) {
        return;
    }
    // After two maps, the first unmap takes the count from 2 to 1 and the pointer stays valid; the
    // second ends the mapping.
    if (--allocation->mapCount == 0) {
        vkUnmapMemory(allocator->device, allocation->memory);
        allocation->mapped = nullptr;
    }
}

void gpu_set_allocation_name(GpuAllocator allocator, GpuAllocation allocation, const char* name)
{
    if (allocator->setObjectName == nullptr || allocation == nullptr) {
        return;
    }
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = VK_OBJECT_TYPE_DEVICE_MEMORY;
    // The name goes to the memory block, not to the buffer or image bound to it.
    info.objectHandle = handle_bits(allocation->memory);
    info.pObjectName = name;
    allocator->setObjectName(allocator->device, &info);
}
