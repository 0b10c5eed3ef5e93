#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sync/track_file_access.h"

// How the value travels from a key to the next one. Other numbers may come
// from a file; they are kept as read (evaluation gives 0.0 on their segment).
enum class KeyInterpolation : int32_t {
    step = 0,
    linear = 1,
    smooth = 2,
    ramp = 3,
};

struct TrackKey {
    int32_t row = 0;
    float value = 0.0f;
    int32_t interpolation = 0; // a KeyInterpolation, or any number the file held
};

// The same row, interpolation and value, the value bit for bit (so that
// -0 for 0 is a change, as it is in the file).
inline bool same_track_key(const TrackKey& a, const TrackKey& b)
{
    return a.row == b.row && a.interpolation == b.interpolation && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

struct Track {
    char* name = nullptr;     // owned, zero-terminated
    TrackKey* keys = nullptr; // owned, in file order
    int32_t key_count = 0;
};

// An owned array of keys, as a track holds them (malloc'd).
struct FreeTrackKeys {
    void operator()(TrackKey* keys) const { std::free(keys); }
};
using TrackKeyArray = std::unique_ptr<TrackKey[], FreeTrackKeys>;

// The file functions the store reads track files through. `open` opens a
// regular file only, and says what it found (by default
// open_regular_track_file, giving a std::FILE*); `read` returns the number
// of whole elements read (fread by default); `close` as fclose.
struct TrackFileIo {
    void* (*open)(const char* path, TrackFileFacts& facts) = nullptr;
    size_t (*read)(void* destination, size_t element_size, size_t element_count, void* handle) = nullptr;
    void (*close)(void* handle) = nullptr;
};

TrackFileIo default_track_file_io();

struct TrackDevice {
    char* base_name = nullptr; // owned, already encoded
    Track** tracks = nullptr;  // owned; the tracks never move once made
    uint64_t track_count = 0;
    TrackFileIo io;
};

// The longest encoded name or track file path the store makes; longer ones
// are cut to it.
inline constexpr size_t track_text_limit = 259;

// Both return a process-wide buffer of track_text_limit characters and the
// zero, overwritten by the next call.
const char* encode_track_name(const char* text);
const char* track_file_path(const char* base_name, const char* track_name);

// Null when memory runs out. The program's device lives until the process
// ends; a device made for a short while goes with destroy_track_device.
TrackDevice* create_track_device(const char* base_name);

// Frees the device, its tracks and their keys, and drops the track cache's
// entries for them; it stops being the current device if it was. Null is
// ignored.
void destroy_track_device(TrackDevice* device);

// The process-wide device that find_or_load_track uses (none at start).
void set_track_device(TrackDevice* device);
TrackDevice* current_track_device();

// The track of that name, its file read on the first request; null when
// there is no device or memory runs out. A missing file gives a track
// without keys, silently. Any other file not taken as it is gets one line
// on standard output: one that is not a regular file (a FIFO, a folder, a
// device), or declares a negative count or more than most_track_keys keys,
// gives no keys; one that ends early keeps the whole keys it holds, and one
// longer than its keys keeps its keys.
Track* find_or_load_track(const char* name);

// Puts new keys in place of the track's, freeing the old ones. The track
// stays at its address, where the cache finds it.
void replace_track_keys(Track& track, TrackKeyArray keys, int32_t key_count);
