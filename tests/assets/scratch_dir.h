#pragma once
#include <filesystem>
#include <random>
#include <string>

// A fresh directory per test, removed afterwards, so parallel runs never share files.
class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("zarmun-assets-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
