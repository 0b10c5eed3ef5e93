/*
 * Mounts a size-limited tmpfs and writes it full, so that a test meets a real lack of space. The
 * constructor records why a mount was not made instead of throwing, and the destructor unmounts
 * only when no such reason was recorded.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t page = 4096;

} // namespace

SmallDisk::SmallDisk(const std::filesystem::path& where, size_t kibibytes) : folder(where)
{
    if (geteuid() != 0) {
        why = "a full disk is a small tmpfs, and mounting one needs root";
        return;
    }
    std::filesystem::create_directory(folder);
    const std::string options = "size=" + std::to_string(kibibytes) + "k";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why = std::string("cannot mount a tmpfs at ") + folder.string() + ": " + std::strerror(errno);
    }
}

SmallDisk::~SmallDisk()
{
    if (mounted()) {
        // MNT_DETACH lets the unmount go through even while a file on the disk is still open.
        umount2(folder.c_str(), MNT_DETACH);
    }
}

void SmallDisk::fill_leaving(size_t bytes)
{
    const std::filesystem::path filler = folder / "filler";
    const int file = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        throw std::runtime_error("cannot make " + filler.string());
    }
    const std::vector<char> block(page, 'f');
    off_t size = 0;
    // Stops at the first block that does not fit whole.
    while (write(file, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        size += static_cast<off_t>(block.size());
    }
    // Asking for 1 byte frees 4096 and 5000 frees 8192; asking for more than the filler holds
    // empties it.
    const auto freed = static_cast<off_t>((bytes + page - 1) / page * page);
    const int truncated = ftruncate(file, size > freed ? size - freed : 0);
    close(file);
    if (truncated != 0) {
        throw std::runtime_error("cannot make room on " + folder.string());
    }
}
