#include "tests/support/allocation_hook.h"
#include "tests/support/address_sanitizer.h"

#include <atomic>
#include <cstddef>

// The functions that call the observer share one section, whose bounds the
// linker provides. The empty asm after each call keeps their frames on the
// stack (no tail call), where in_allocation_hook finds them.
#define ALLOCATION_HOOK __attribute__((section("zm_allocation_hook"), noinline))
extern "C" const char __start_zm_allocation_hook[];
extern "C" const char __stop_zm_allocation_hook[];

namespace {

std::atomic<void (*)()> current_observer{nullptr};

ALLOCATION_HOOK void notify_observer()
{
    if (void (*observer)() = current_observer.load(std::memory_order_relaxed)) {
        observer();
    }
    asm volatile("" ::: "memory");
}

} // namespace

#ifdef UNDER_ADDRESS_SANITIZER

// Declared by clang's sanitizer/allocator_interface.h; gcc ships no header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_allocation)(const volatile void*, size_t),
                                                         void (*on_release)(const volatile void*));

namespace {

ALLOCATION_HOOK void on_sanitizer_allocation(const volatile void*, size_t)
{
    notify_observer();
    asm volatile("" ::: "memory");
}

// The sanitizer installs a pair of hooks or none.
void on_sanitizer_release(const volatile void*) {}

} // namespace

void observe_heap_allocations(void (*observer)())
{
    // The sanitizer keeps its hooks for the life of the process: installed once.
    [[maybe_unused]] static const int hook_slot =
        __sanitizer_install_malloc_and_free_hooks(on_sanitizer_allocation, on_sanitizer_release);
    current_observer = observer;
}

#else

// glibc's own allocator, under the names it exports for wrappers like these.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

ALLOCATION_HOOK void* malloc(size_t size)
{
    notify_observer();
    return __libc_malloc(size);
}

ALLOCATION_HOOK void* calloc(size_t count, size_t size)
{
    notify_observer();
    return __libc_calloc(count, size);
}

ALLOCATION_HOOK void* realloc(void* pointer, size_t size)
{
    notify_observer();
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    __libc_free(pointer);
}
}

void observe_heap_allocations(void (*observer)())
{
    current_observer = observer;
}

#endif

bool in_allocation_hook(const void* code_address)
{
    const char* address = static_cast<const char*>(code_address);
    return address >= __start_zm_allocation_hook && address < __stop_zm_allocation_hook;
}
