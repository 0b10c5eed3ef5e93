#pragma once

#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// For readers that take a path: each input is written to one file of this
// process (so parallel fuzzing jobs do not share it), removed when the run
// ends. `suffix` is the file's name after "zarmun-fuzz-<pid>", its extension
// included.
class FuzzInputFile {
public:
    explicit FuzzInputFile(const std::string& suffix)
        : path_(
              (std::filesystem::temp_directory_path() / ("zarmun-fuzz-" + std::to_string(getpid()) + suffix)).string())
    {
    }
    ~FuzzInputFile() { std::remove(path_.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const std::string& path() const { return path_; }

    void write(const uint8_t* data, size_t size) const
    {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        require(file != nullptr, "the fuzz input can be written to a temporary file");
        require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "the fuzz input is written whole");
    }

private:
    std::string path_;
};
