#include "assets/whole_file.h"

#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Windows files always have a name, so the temporary gets a unique one from
// the start; it is marked to be deleted when its handle closes, which the end
// of the process does whatever the way it ends, and commit takes the mark off
// just before it renames the file through that same handle.

namespace {

// Names that are all taken this many times over mean something else is wrong.
constexpr int name_tries = 100;
// WriteFile and ReadFile take a 32-bit count.
constexpr uint64_t largest_step = 1u << 30;

std::string system_text(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string said = length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
    LocalFree(text);
    // One line, as the other systems say it: no full stop, no line end.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.' || said.back() == ' ')) {
        said.pop_back();
    }
    return said;
}

std::string last_error_text()
{
    return system_text(GetLastError());
}

HANDLE as_handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

bool delete_when_closed(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

OVERLAPPED at_offset(uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Renames the open file over `target`, replacing what is there.
bool rename_over(HANDLE file, const std::filesystem::path& target)
{
    std::error_code error;
    const std::wstring name = std::filesystem::absolute(target, error).wstring();
    if (error) {
        SetLastError(static_cast<DWORD>(error.value()));
        return false;
    }
    // The structure ends in the name's first character; the rest follows it,
    // with room left for the terminating zero.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

std::string WholeFile::open_in_folder(WholeFileOptions)
{
    for (int i = 0; i < name_tries; ++i) {
        const std::filesystem::path name = temporary_name_for(target);
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_EXISTS) {
                return last_error_text();
            }
            continue;
        }
        handle = reinterpret_cast<std::intptr_t>(file);
        temporary = name;
        if (!delete_when_closed(file, true)) {
            const std::string error = last_error_text();
            abandon();
            return error;
        }
        return {};
    }
    return system_text(ERROR_FILE_EXISTS);
}

std::string WholeFile::write_at(uint64_t offset, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const auto step = static_cast<DWORD>(std::min<uint64_t>(bytes.size() - done, largest_step));
        OVERLAPPED at = at_offset(offset + done);
        DWORD written = 0;
        if (!WriteFile(as_handle(handle), bytes.data() + done, step, &written, &at)) {
            return last_error_text();
        }
        if (written == 0) {
            return system_text(ERROR_WRITE_FAULT);
        }
        done += written;
    }
    end = std::max<uint64_t>(end, offset + bytes.size());
    return {};
}

std::string WholeFile::read_at(uint64_t offset, std::span<uint8_t> bytes, size_t* got)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const auto step = static_cast<DWORD>(std::min<uint64_t>(bytes.size() - done, largest_step));
        OVERLAPPED at = at_offset(offset + done);
        DWORD read = 0;
        if (!ReadFile(as_handle(handle), bytes.data() + done, step, &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            return last_error_text();
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    *got = done;
    return {};
}

std::string WholeFile::put_in_place()
{
    const HANDLE file = as_handle(handle);
    if (!FlushFileBuffers(file) || !delete_when_closed(file, false)) {
        return last_error_text();
    }
    if (!rename_over(file, target)) {
        const std::string error = last_error_text();
        delete_when_closed(file, true);
        return error;
    }
    temporary.clear();
    handle = -1;
    if (!CloseHandle(file)) {
        return last_error_text();
    }
    return {};
}

void WholeFile::abandon()
{
    if (handle != -1) {
        CloseHandle(as_handle(handle));
        handle = -1;
    }
    // Gone already when its mark was set; this is for a mark that could not be.
    if (!temporary.empty()) {
        DeleteFileW(temporary.c_str());
        temporary.clear();
    }
}
