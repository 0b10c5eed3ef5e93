#pragma once

#include <filesystem>
#include <string>

// A fresh directory for one test's files, removed with everything in it when
// the test ends.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path file(const std::string& name) const { return directory / name; }

private:
    std::filesystem::path directory;
};

void write_text_file(const std::filesystem::path& path, const std::string& text);
