/*
 * Finds the program's folder through /proc, joins the relative path to it and hands the result to
 * the dynamic loader.
 */
#include "app/platform/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// The running program's own file, as the kernel knows it: not argv[0],
// which the caller chooses.
std::filesystem::path program_file(std::string* error)
{
    // readlink adds no terminating null and cuts a long path silently, so a completely filled
    // buffer counts as failure.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
        *error = std::string("cannot tell where the program lies: ") + std::strerror(errno);
        return {};
    }
    return std::filesystem::path(std::string(path, static_cast<size_t>(length)));
}

} // namespace

void* open_library_beside_program(const std::string& relativePath, std::string* error)
{
    const std::filesystem::path program = program_file(error);
    if (program.empty()) {
        return nullptr;
    }
    // With the program at /opt/show/bin/run, "../lib/a.so" becomes /opt/show/lib/a.so.
    const std::string path = (program.parent_path() / relativePath).lexically_normal().string();
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror clears it, so it is called once and kept.
        const char* said = dlerror();
        *error = said != nullptr ? said : path + ": cannot be loaded";
    }
    return library;
}

void* library_symbol(void* library, const char* name)
{
    return dlsym(library, name);
}
