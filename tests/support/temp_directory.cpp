/*
 * Makes throwaway directories for tests and reads, writes and replaces files. A TempDirectory
 * claims a fresh name when constructed and may make it the working directory; its destructor goes
 * back before it deletes. replace_whole finishes a neighbouring file through write_bytes and only
 * then renames it into place.
 */
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Unique across parallel test processes: a name already taken is retried.
fs::path make_unique_directory(const std::string& label)
{
    // Keeps names apart when two directories are made within one tick of the clock in the same
    // process.
    static std::atomic<unsigned> madeSoFar{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const fs::path candidate = fs::temp_directory_path() / ("zarmun-" + label + "-" + std::to_string(stamp) + "-" +
                                                                std::to_string(madeSoFar++));
        // False means the directory already existed, so looking for a free name and taking it are
        // one step, with no gap for another process.
        if (fs::create_directory(candidate))
            return candidate;
    }
    throw std::runtime_error("cannot make a temporary directory for " + label);
}

} // namespace

TempDirectory::TempDirectory(const std::string& label, TempDirectoryOptions chosen)
    : options(chosen), directory(make_unique_directory(label))
{
    if (options.becomeWorkingDirectory) {
        previousWorkingDirectory = fs::current_path();
        fs::current_path(directory);
    }
}

TempDirectory::~TempDirectory()
{
    // A destructor must not throw, so errors in going back or deleting are dropped.
    std::error_code ignored;
    // Going back comes first, because Windows does not remove a directory that is some process's
    // working directory.
    if (options.becomeWorkingDirectory)
        fs::current_path(previousWorkingDirectory, ignored);
    if (options.keepAfterFailure && testing::Test::HasFailure())
        return;
    fs::remove_all(directory, ignored);
}

void write_text_file(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

void write_bytes(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

void replace_whole(const fs::path& path, const std::vector<unsigned char>& bytes, WholeReplacement how)
{
    const fs::path partial = path.string() + ".partial";
    write_bytes(partial, bytes);
    if (how.size) {
        fs::resize_file(partial, *how.size);
    }
    // Moved on before the rename, so the file does not appear at its final path with the earlier
    // time.
    if (how.later != std::chrono::seconds{0}) {
        fs::last_write_time(partial, fs::last_write_time(partial) + how.later);
    }
    fs::rename(partial, path);
}

std::string read_text(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives its entries in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}
