/*
 * Owns the track devices' memory and loads each track from its file the first time its name is
 * asked for. A lookup searches the current device, and if the name is new it creates the track,
 * appends it to the device, builds the path from the encoded names and reads the keys. Names and
 * paths are built in static buffers and the current device is a plain global, so these functions
 * belong on one thread. A device must be set before tracks can be found.
 */
#include "sync/track_store.h"

#include "sync/track_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sync/track_file_reader.h"

namespace {

constexpr size_t text_buffer_size = track_text_limit + 1; // and the zero

// Two buffers, because track_file_path reads the encoded name while it writes the path.
char encoded_name_buffer[text_buffer_size];
char track_path_buffer[text_buffer_size];

TrackDevice* current_device = nullptr;

bool passes_unescaped(unsigned char byte)
{
    // Plain ASCII ranges give the same file names in every locale. The hyphen is left out because
    // it starts an escape and so must be escaped itself, as -2D.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '/' || byte == '_';
}

// Appends as much of `text` as fits within the limit; the result stays terminated.
void append_bounded(char* buffer, const char* text)
{
    size_t used = std::strlen(buffer);
    while (*text != '\0' && used < track_text_limit)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

// The copy is freed with std::free; null means that memory ran out.
char* copy_text(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

size_t read_with_stdio(void* destination, size_t element_size, size_t element_count, void* handle)
{
    return std::fread(destination, element_size, element_count, static_cast<std::FILE*>(handle));
}

void close_with_stdio(void* handle)
{
    std::fclose(static_cast<std::FILE*>(handle));
}

// What start-up makes of a file not taken as it is: the whole keys it holds,
// if any were read, said in one line.
void say_what_was_read(const char* path, const TrackFileRead& read)
{
    if (read.verdict == TrackFileVerdict::whole || read.verdict == TrackFileVerdict::missing)
        return;
    // Three wordings, for no key, one key and several.
    const std::string outcome = read.key_count == 0 ? "not read"
                                : read.key_count == 1
                                    ? "read for its one whole key"
                                    : "read for its " + std::to_string(read.key_count) + " whole keys";
    std::printf("%s\n", track_file_notice(path, outcome, read).c_str());
    // Flushed so that the line shows at once even when output goes to a pipe or a file.
    std::fflush(stdout);
}

Track* create_track(const char* name)
{
    // Allocation failures come back as null instead of an exception, and a track is never handed
    // out without its name.
    auto* track = new (std::nothrow) Track{};
    if (!track)
        return nullptr;
    track->name = copy_text(name);
    if (!track->name) {
        delete track;
        return nullptr;
    }
    return track;
}

void release_track(Track* track)
{
    std::free(track->keys);
    std::free(track->name);
    delete track;
}

bool append_track(TrackDevice& device, Track* track)
{
    const size_t new_count = size_t(device.track_count) + 1;
    // A failed realloc leaves the old array valid, so the device is unchanged and the caller still
    // owns the track.
    auto* grown = static_cast<Track**>(std::realloc(device.tracks, new_count * sizeof(Track*)));
    if (!grown)
        return false;
    device.tracks = grown;
    device.tracks[device.track_count] = track;
    device.track_count = new_count;
    return true;
}

} // namespace

TrackFileIo default_track_file_io()
{
    TrackFileIo io;
    io.open = open_regular_track_file;
    io.read = read_with_stdio;
    io.close = close_with_stdio;
    return io;
}

const char* encode_track_name(const char* text)
{
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    size_t used = 0;
    for (const char* cursor = text; *cursor != '\0'; ++cursor) {
        // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15 rather than
        // negative ones.
        const auto byte = static_cast<unsigned char>(*cursor);
        if (passes_unescaped(byte)) {
            // One place must remain for a plain byte and three for an escape. The first that does
            // not fit ends the name, so nothing after it is written.
            if (used > track_text_limit - 1)
                break;
            encoded_name_buffer[used++] = char(byte);
        } else {
            // An escape is written whole or not at all.
            if (used > track_text_limit - 3)
                break;
            // A colon, byte 0x3A, becomes -3A.
            encoded_name_buffer[used++] = '-';
            encoded_name_buffer[used++] = hex_digits[byte >> 4];
            encoded_name_buffer[used++] = hex_digits[byte & 0x0F];
        }
    }
    encoded_name_buffer[used] = '\0';
    return encoded_name_buffer;
}

const char* track_file_path(const char* base_name, const char* track_name)
{
    // Emptied first, since append_bounded continues from the terminator. Base data/show and track
    // cam:x give data/show_cam-3Ax.track.
    track_path_buffer[0] = '\0';
    append_bounded(track_path_buffer, base_name);
    append_bounded(track_path_buffer, "_");
    append_bounded(track_path_buffer, encode_track_name(track_name));
    append_bounded(track_path_buffer, ".track");
    return track_path_buffer;
}

TrackDevice* create_track_device(const char* base_name)
{
    auto* device = new (std::nothrow) TrackDevice{};
    if (!device)
        return nullptr;
    // Encoded once here; track_file_path then uses the base name as it stands. Slashes pass
    // unescaped, so it may include folders.
    device->base_name = copy_text(encode_track_name(base_name));
    if (!device->base_name) {
        delete device;
        return nullptr;
    }
    device->io = default_track_file_io();
    return device;
}

void destroy_track_device(TrackDevice* device)
{
    if (!device)
        return;
    // Cleared so that later lookups find no device instead of a freed one.
    if (current_device == device)
        current_device = nullptr;
    forget_tracks_of(device); // the cache must not outlive the tracks it points to
    for (uint64_t index = 0; index < device->track_count; ++index)
        release_track(device->tracks[index]);
    std::free(device->tracks);
    std::free(device->base_name);
    delete device;
}

void set_track_device(TrackDevice* device)
{
    // Only the pointer is kept; the previous device is not destroyed, and its tracks remain in the
    // cache.
    current_device = device;
}

TrackDevice* current_track_device()
{
    return current_device;
}

Track* find_or_load_track(const char* name)
{
    if (!current_device)
        return nullptr;
    TrackDevice& device = *current_device;
    // A known name returns its existing track without touching the file, so addresses stay stable
    // and no name appears twice.
    for (uint64_t index = 0; index < device.track_count; ++index) {
        if (std::strcmp(device.tracks[index]->name, name) == 0)
            return device.tracks[index];
    }

    Track* track = create_track(name);
    if (!track)
        return nullptr;
    // Appended before the file is read, so a track whose file is missing still exists, without
    // keys, and can be watched. From here on the device owns it.
    if (!append_track(device, track)) {
        release_track(track);
        return nullptr;
    }

    // Points into the static path buffer, so it must be used up before another path is built.
    const char* path = track_file_path(device.base_name, track->name);
    TrackFileRead read = read_track_file(device.io, path);
    say_what_was_read(path, read);
    // A file without usable keys passes null and 0 here, which evaluates to 0.0.
    replace_track_keys(*track, std::move(read.keys), read.key_count);
    return track;
}

void replace_track_keys(Track& track, TrackKeyArray keys, int32_t key_count)
{
    // The old array ends here, so no evaluation of this track may be running. The track object
    // itself stays, and cached pointers to it remain valid.
    std::free(track.keys);
    track.keys = keys.release();
    track.key_count = key_count;
}
