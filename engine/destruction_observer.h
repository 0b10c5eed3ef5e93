#pragma once
#include <vulkan/vulkan.h>
#include <cstdint>
#include <type_traits>

// Lets a test watch the order in which the engine destroys what it made.
// Nothing is installed in the program, so reporting costs one null test.
using DestructionObserver = void (*)(const char* kind, uint64_t handle);

void set_destruction_observer(DestructionObserver observer);
void report_destroyed(const char* kind, uint64_t handle);

// Handles are pointers on 64-bit targets and integers on 32-bit ones.
template <typename Handle>
uint64_t handle_bits(Handle handle)
{
    if constexpr (std::is_pointer_v<Handle>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    } else {
        return static_cast<uint64_t>(handle);
    }
}

template <typename Handle>
void report_destroyed(const char* kind, Handle handle)
{
    report_destroyed(kind, handle_bits(handle));
}

// Destroys one object made from `parent` (a device or an instance) and reports it.
template <typename Destroy, typename Parent, typename Handle>
void destroy_reported(const char* kind, Destroy destroy, Parent parent, Handle handle)
{
    destroy(parent, handle, nullptr);
    report_destroyed(kind, handle);
}
