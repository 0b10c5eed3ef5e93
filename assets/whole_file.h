#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// Every output file of the program and the tools is written through this:
// the file appears at its name only when whole, or not at all.
//
// Until commit the bytes go to a file in the same folder that has no name
// (Linux: O_TMPFILE), so a process ended part-way by any means, SIGKILL
// included, leaves nothing behind. Where the file system has no unnamed
// files (and on Windows) it gets a unique temporary name of its own instead,
// removed on any failure. Commit puts the bytes on the disk, then the file
// in place with one rename: a reader of the name sees the old file or the
// whole new one, two writers of one name never share a temporary (the last
// to commit wins), and a file that was at the name stays as it was when
// anything fails.
//
// Each step returns an empty string when it worked, otherwise why it did
// not, in the system's own words ("No space left on device"), for the
// caller's one line. A write past the process's file-size limit fails with
// "File too large" like any other rather than ending the process: begin
// sees to that.

struct WholeFileOptions {
    // The temporary has a name from the start, as where the file system has
    // no unnamed files: for the tests of that way.
    bool namedTemporary = false;
};

class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile(); // abandons a file not committed
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Starts the file that commit will put at `path`. Nothing is at `path`
    // yet, and a folder that cannot take the file is found here.
    std::string begin(const std::filesystem::path& path, WholeFileOptions options = {});
    std::string write_at(uint64_t offset, std::span<const uint8_t> bytes);
    // Reads back what was written; *got is short of the size asked for only
    // past the end.
    std::string read_at(uint64_t offset, std::span<uint8_t> bytes, size_t* got);
    // The end of the bytes written so far.
    uint64_t size() const { return end; }
    // The file at its name, or, when that fails, nothing left of it.
    std::string commit();
    // Nothing left of the file; the name keeps what it had.
    void abandon();

private:
    std::string open_in_folder(WholeFileOptions options);
    std::string put_in_place();
    // A fresh name beside the target: the target's own (cut short, so a long
    // one still leaves room), a random part and ".tmp".
    static std::filesystem::path temporary_name_for(const std::filesystem::path& target);

    std::filesystem::path target;
    std::filesystem::path temporary; // empty while the file has no name
    std::intptr_t handle = -1;       // the descriptor or HANDLE; -1 for none
    uint64_t end = 0;
};

// `bytes` as the whole file at `path`.
std::string write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
