#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A small tmpfs mounted at a new folder for a test's life, to fill up: the
// way to a full disk without touching a real one. Mounting needs root; a test
// skips itself when the disk is not there, giving why_not() as the reason.
class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, size_t kibibytes);
    ~SmallDisk(); // unmounts it, and everything on it goes
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return why.empty(); }
    const std::string& why_not() const { return why; }
    const std::filesystem::path& path() const { return folder; }

    // Fills the disk with a file named "filler", leaving `bytes` free
    // (rounded up to whole pages).
    void fill_leaving(size_t bytes);

private:
    std::filesystem::path folder;
    std::string why;
};
