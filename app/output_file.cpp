/*
 * Keeps a file in the making apart from its final name. The check, the rename and the clean-up all
 * get the temporary name from one function, so they agree on which file they mean.
 */
#include "app/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

std::filesystem::path temporary_name(const std::filesystem::path& path)
{
    std::filesystem::path temporary = path;
    // Appends to the whole name: "a.png" becomes "a.png.partial" in the same folder.
    temporary += ".partial";
    return temporary;
}

std::string check_can_write(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return "it is a folder";
    }
    const std::filesystem::path temporary = temporary_name(path);
    std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
    if (file == nullptr) {
        return std::strerror(errno);
    }
    std::fclose(file);
    std::filesystem::remove(temporary, error);
    return {};
}

std::string move_into_place(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::rename(temporary_name(path), path, error);
    if (error) {
        // A failed rename gives up the finished file too; the reason stays in this function's own
        // error.
        remove_temporary(path);
        return error.message();
    }
    return {};
}

void remove_temporary(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(temporary_name(path), ignored);
}
