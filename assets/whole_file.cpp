/*
 * Holds the platform-independent part of writing a file whole: starting, committing and naming the
 * temporary. Calls run begin, write_at, then commit; opening and renaming are left to each
 * system's own source.
 */
#include "assets/whole_file.h"

#include <random>
#include <system_error>

WholeFile::~WholeFile()
{
    abandon();
}

std::string WholeFile::begin(const std::filesystem::path& path, WholeFileOptions options)
{
    // An object can be used again: an uncommitted earlier file is dropped first.
    abandon();
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        return "it is a folder";
    }
    target = path;
    end = 0;
    return open_in_folder(options);
}

std::string WholeFile::commit()
{
    const std::string error = put_in_place();
    // After success this finds no handle and no temporary name, so it does nothing.
    abandon(); // after a failure: whatever is left of the file goes
    return error;
}

std::filesystem::path WholeFile::temporary_name_for(const std::filesystem::path& target)
{
    constexpr size_t kept = 100;
    constexpr int random_letters = 8;
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::filesystem::path::string_type name = target.filename().native().substr(0, kept);
    name += '.';
    for (int i = 0; i < random_letters; ++i) {
        // The array's size counts its terminating zero, so 37 - 1 leaves indices 0 to 35.
        name += static_cast<std::filesystem::path::value_type>(letters[random() % (sizeof letters - 1)]);
    }
    std::filesystem::path temporary = target;
    temporary.replace_filename(name);
    temporary += ".tmp";
    return temporary;
}

std::string write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    WholeFile file;
    std::string error = file.begin(path);
    if (error.empty()) {
        error = file.write_at(0, bytes);
    }
    if (error.empty()) {
        error = file.commit();
    }
    return error;
}
