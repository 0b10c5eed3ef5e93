#include "assets/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// As for any new file: the umask takes its part.
constexpr mode_t usual_mode = 0666;
// Random names that are all taken this many times over mean something else
// is wrong.
constexpr int name_tries = 100;

std::string system_text(int number)
{
    return std::strerror(number);
}

// Past the process's file-size limit (ulimit -f) a write raises SIGXFSZ,
// which would end the process at once: no line, and the caller never learns
// why. Ignored, the write fails with EFBIG and is said like any other
// failure. Once for the process, before its first output file.
void let_writes_past_the_size_limit_fail()
{
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

bool no_unnamed_files_here(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// A name for the unnamed file: through /proc, or where there is no /proc
// through the descriptor itself, which the kernel allows some processes.
int link_unnamed_file(int descriptor, const std::filesystem::path& name)
{
    const std::string itself = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, itself.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno == ENOENT && linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
        return 0;
    }
    return errno;
}

} // namespace

std::string WholeFile::open_in_folder(WholeFileOptions options)
{
    let_writes_past_the_size_limit_fail();
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (!options.namedTemporary) {
        const int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, usual_mode);
        if (descriptor >= 0) {
            handle = descriptor;
            return {};
        }
        if (!no_unnamed_files_here(errno)) {
            return system_text(errno);
        }
    }
    // What mkstemp does, but with the usual mode rather than 0600.
    for (int i = 0; i < name_tries; ++i) {
        const std::filesystem::path name = temporary_name_for(target);
        const int descriptor = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, usual_mode);
        if (descriptor >= 0) {
            handle = descriptor;
            temporary = name;
            return {};
        }
        if (errno != EEXIST) {
            return system_text(errno);
        }
    }
    return system_text(EEXIST);
}

std::string WholeFile::write_at(uint64_t offset, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = pwrite(static_cast<int>(handle), bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return system_text(written < 0 ? errno : EIO);
        }
        done += static_cast<size_t>(written);
    }
    end = std::max(end, offset + bytes.size());
    return {};
}

std::string WholeFile::read_at(uint64_t offset, std::span<uint8_t> bytes, size_t* got)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t read = pread(static_cast<int>(handle), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return system_text(errno);
        }
        if (read == 0) {
            break;
        }
        done += static_cast<size_t>(read);
    }
    *got = done;
    return {};
}

std::string WholeFile::put_in_place()
{
    const int descriptor = static_cast<int>(handle);
    if (fsync(descriptor) != 0) {
        return system_text(errno);
    }
    // An unnamed file is given a temporary name first: rename then replaces
    // whatever is at the target in one step, which a link cannot.
    for (int i = 0; temporary.empty() && i < name_tries; ++i) {
        const std::filesystem::path name = temporary_name_for(target);
        const int error = link_unnamed_file(descriptor, name);
        if (error == 0) {
            temporary = name;
        } else if (error != EEXIST) {
            return system_text(error);
        }
    }
    if (temporary.empty()) {
        return system_text(EEXIST);
    }
    handle = -1;
    if (close(descriptor) != 0) {
        return system_text(errno);
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        return system_text(errno);
    }
    temporary.clear();
    return {};
}

void WholeFile::abandon()
{
    if (handle != -1) {
        close(static_cast<int>(handle));
        handle = -1;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
}
