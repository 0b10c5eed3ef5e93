#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// How a test's temporary directory behaves besides being fresh and private.
struct TempDirectoryOptions {
    // The directory is the working directory for the test's life, for code
    // that reads relative paths; the previous one comes back afterwards.
    bool becomeWorkingDirectory = false;
    // A failed test's directory stays behind for a look.
    bool keepAfterFailure = false;
};

// A fresh directory under the system's temporary folder, named
// "zarmun-<label>-...", removed with everything in it when the test ends.
class TempDirectory {
public:
    explicit TempDirectory(const std::string& label, TempDirectoryOptions options = {});
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return directory; }
    std::filesystem::path file(const std::string& name) const { return directory / name; }

private:
    TempDirectoryOptions options;
    std::filesystem::path previousWorkingDirectory;
    std::filesystem::path directory;
};

// Whole-file helpers; the writers throw when the file cannot be written.
void write_text_file(const std::filesystem::path& path, const std::string& text);
void write_bytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string read_text(const std::filesystem::path& path);

// How replace_whole changes the file beyond its bytes; zero: not at all.
struct WholeReplacement {
    // The file cut or lengthened to this size before it is put in place.
    std::optional<std::uintmax_t> size;
    // Its modification time moved on by this much, as for edits seconds
    // apart (two versions of one size within one tick of the file system's
    // clock look alike).
    std::chrono::seconds later{0};
};

// Puts `bytes` at `path` whole, as an editor or the track compiler saves:
// written beside it, then renamed over it.
void replace_whole(const std::filesystem::path& path, const std::vector<unsigned char>& bytes,
                   WholeReplacement how = {});

// The names of everything in the folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
