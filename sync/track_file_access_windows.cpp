/*
 * Classifies a path through a Windows handle and opens regular files as stdio streams. Looking and
 * reading both go through open_handle and facts_of, so the two steps judge a file by the same
 * rules. On the way to the caller, ownership passes from the handle to a C descriptor and then to
 * the stream, and each failure releases what is owned at that point.
 */
#include "sync/track_file_access.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

TrackFileFacts facts_of_error(DWORD error)
{
    TrackFileFacts facts;
    // The second error means that a folder on the way does not exist, which also leaves nothing at
    // the path.
    facts.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TrackFileKind::missing
                                                                                : TrackFileKind::unopenable;
    return facts;
}

int64_t nanoseconds_of(FILETIME time)
{
    ULARGE_INTEGER ticks{};
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return int64_t(ticks.QuadPart) * 100; // 100-nanosecond ticks
}

TrackFileFacts facts_of(HANDLE handle)
{
    TrackFileFacts facts;
    // Only disk objects go on to the attribute query, which tells folders from files; the other
    // types are settled here and keep size and time at 0.
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        facts.kind = TrackFileKind::fifo;
        return facts;
    case FILE_TYPE_CHAR:
        facts.kind = TrackFileKind::device;
        return facts;
    default:
        facts.kind = TrackFileKind::other;
        return facts;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information))
        return facts_of_error(GetLastError());
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        facts.kind = TrackFileKind::folder;
        return facts;
    }
    facts.kind = TrackFileKind::regular;
    // The high half is widened before the shift, since shifting 32 bits by 32 is undefined. High 1
    // and low 5 give 4294967301.
    facts.size = uint64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    facts.modified_ns = nanoseconds_of(information.ftLastWriteTime);
    return facts;
}

// Follows links to the file itself; a folder opens too (backup semantics),
// so that it can be told from a missing file.
HANDLE open_handle(const char* path, DWORD access)
{
    // Full sharing lets other programs write, rename or delete the file while it is open here.
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

TrackFileFacts look_at_track_file(const char* path)
{
    const HANDLE handle = open_handle(path, 0); // attributes only, no reading
    if (handle == INVALID_HANDLE_VALUE)
        return facts_of_error(GetLastError());
    // A failed query reads its error code inside facts_of, before CloseHandle could change it.
    const TrackFileFacts facts = facts_of(handle);
    CloseHandle(handle);
    return facts;
}

void* open_regular_track_file(const char* path, TrackFileFacts& facts)
{
    facts = look_at_track_file(path);
    if (facts.kind != TrackFileKind::regular)
        return nullptr;
    const HANDLE handle = open_handle(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        facts = facts_of_error(GetLastError());
        return nullptr;
    }
    // From here the facts describe the file that will be read, even if the path now leads
    // elsewhere.
    facts = facts_of(handle);
    if (facts.kind != TrackFileKind::regular) {
        CloseHandle(handle);
        return nullptr;
    }
    // On success the descriptor owns the handle, so it must not be closed separately afterwards;
    // on failure it is still ours to close.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        facts.kind = TrackFileKind::unopenable;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (!file) {
        _close(descriptor); // closes the handle too
        facts.kind = TrackFileKind::unopenable;
    }
    return file;
}
