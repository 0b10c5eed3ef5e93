/*
 * Makes a uniquely named directory under the system's temporary folder the working directory while
 * an object lives, then goes back and deletes it, and offers helpers that write and read whole
 * files as bytes.
 */
#include "tests/sync/temp_directory.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
std::filesystem::path unique_directory()
{
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("zarmun-sync-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // create_directory returns false when the directory already exists, so a name in use leads
        // to the next counter value, not to a shared directory.
        if (std::filesystem::create_directory(candidate))
            return candidate;
    }
    throw std::runtime_error("cannot make a temporary directory");
}
} // namespace

TempWorkingDirectory::TempWorkingDirectory() : previous(std::filesystem::current_path()), directory(unique_directory())
{
    std::filesystem::current_path(directory);
}

TempWorkingDirectory::~TempWorkingDirectory()
{
    // The error code keeps file system errors from being thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(directory, ignored);
}

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
