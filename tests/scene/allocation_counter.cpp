#include "tests/scene/allocation_counter.h"

#include "tests/support/allocation_hook.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

namespace {

struct AddressRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// Fixed tables: the counter itself must not allocate.
constexpr int max_ranges = 64;
AddressRange own_ranges[max_ranges];
int own_range_count = 0;
AddressRange runtime_ranges[max_ranges];
int runtime_range_count = 0;

std::atomic<bool> counting{false};
std::atomic<size_t> own_allocations{0};
thread_local bool inside_counter = false;

bool in_ranges(const AddressRange* ranges, int count, uintptr_t address)
{
    for (int i = 0; i < count; ++i) {
        if (address >= ranges[i].begin && address < ranges[i].end) {
            return true;
        }
    }
    return false;
}

bool is_runtime_library(const char* path)
{
    for (const char* name : {"/libc.so", "/libstdc++.so", "/libgcc_s.so", "/libm.so", "/libasan.so", "/libubsan.so"}) {
        if (std::strstr(path, name) != nullptr) {
            return true;
        }
    }
    return false;
}

// Standard-library templates instantiated in our binary are also what the
// shared libraries call (the dynamic linker resolves their std::string to
// ours): such a frame is runtime code, and the real caller lies further out.
// Recognised by the mangled name: std:: (St, or an S-abbreviation such as
// Sa or Ss) or __gnu_cxx::, possibly nested and const-qualified.
bool is_standard_library_instance(uintptr_t address)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr) {
        return false;
    }
    const char* name = info.dli_sname;
    if (std::strncmp(name, "_Z", 2) != 0) {
        return false;
    }
    name += 2;
    if (*name == 'N') {
        ++name;
        while (*name == 'K' || *name == 'V' || *name == 'r') {
            ++name;
        }
    }
    const bool standard = name[0] == 'S' && name[1] >= 'a' && name[1] <= 'z';
    return standard || std::strncmp(name, "9__gnu_cxx", 10) == 0;
}

int note_module(dl_phdr_info* info, size_t, void*)
{
    const bool own = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    const bool runtime = !own && is_runtime_library(info->dlpi_name);
    if (!own && !runtime) {
        return 0;
    }
    AddressRange* ranges = own ? own_ranges : runtime_ranges;
    int& count = own ? own_range_count : runtime_range_count;
    for (int i = 0; i < info->dlpi_phnum && count < max_ranges; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
            ranges[count++] = {begin, begin + header.p_memsz};
        }
    }
    return 0;
}

void note_allocation()
{
    if (!counting.load(std::memory_order_relaxed) || inside_counter) {
        return;
    }
    inside_counter = true;
    void* frames[48];
    const int depth = backtrace(frames, 48);
    int caller = 0;
    for (int i = 0; i < depth; ++i) {
        if (in_allocation_hook(frames[i])) {
            caller = i + 1;
        }
    }
    for (int i = caller; i < depth; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        if (in_ranges(runtime_ranges, runtime_range_count, address) || is_standard_library_instance(address)) {
            continue;
        }
        if (in_ranges(own_ranges, own_range_count, address)) {
            own_allocations.fetch_add(1, std::memory_order_relaxed);
            // Where it happened, for the failure report (this call does not allocate).
            backtrace_symbols_fd(frames + i, depth - i, 2);
        }
        break;
    }
    inside_counter = false;
}

} // namespace

void start_counting_own_allocations()
{
    if (own_range_count == 0) {
        dl_iterate_phdr(note_module, nullptr);
        // The first backtrace loads the unwinder, which allocates.
        void* warmUp[4];
        backtrace(warmUp, 4);
        observe_heap_allocations(note_allocation);
    }
    own_allocations = 0;
    counting = true;
}

size_t stop_counting_own_allocations()
{
    counting = false;
    return own_allocations.load();
}
