/*
 * Builds a full path from the running program's folder and loads the library with it, in wide
 * characters so that names outside the code page work.
 */
#include "app/platform/shared_library.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <vector>

void* open_library_beside_program(const std::string& relativePath, std::string* error)
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result as long as the buffer means the path was cut.
    if (length == 0 || length >= path.size()) {
        *error = "cannot tell where the program lies (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // LOAD_WITH_ALTERED_SEARCH_PATH needs an absolute path; the library's own dependencies are
    // then looked for in its folder first.
    const std::filesystem::path library =
        std::filesystem::path(std::wstring(path.data(), length)).parent_path() / relativePath;
    // The full path, so no search order applies.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        *error = library.string() + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(module);
}

void* library_symbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
