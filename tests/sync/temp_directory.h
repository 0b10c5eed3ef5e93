#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh directory that becomes the working directory for the test's life
// (the store reads relative paths), and is removed afterwards.
class TempWorkingDirectory {
  public:
    TempWorkingDirectory();
    ~TempWorkingDirectory();
    TempWorkingDirectory(const TempWorkingDirectory&) = delete;
    TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

    const std::filesystem::path& path() const { return directory; }

  private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};

void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string read_text(const std::filesystem::path& path);
