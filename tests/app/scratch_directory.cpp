/*
 * Gives a test its own directory under the system's temporary path, deletes it on destruction, and
 * writes text files, throwing when either cannot be made.
 */
#include "tests/app/scratch_directory.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace {
// Keeps names apart when two directories are made within one clock tick.
std::atomic<unsigned> made_so_far{0};
}

ScratchDirectory::ScratchDirectory() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    directory = std::filesystem::temp_directory_path() /
                ("zarmun-app-test-" + std::to_string(stamp) + "-" + std::to_string(made_so_far++));
    // An existing directory gives false without an error, so a name already taken throws too.
    if (!std::filesystem::create_directory(directory))
        throw std::runtime_error("cannot create " + directory.string());
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code remove_all reports failure there, not by an exception leaving the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path.string());
}
