#pragma once

#include <cstddef>
#include <cstdint>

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

struct Track {
    char* name = nullptr;     // owned, zero-terminated
    TrackKey* keys = nullptr; // owned, in file order
    int32_t key_count = 0;
};

// The file functions the store reads track files through (fopen/fread/fclose
// by default). `read` returns the number of whole elements read.
struct TrackFileIo {
    void* (*open)(const char* path, const char* mode) = nullptr;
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

// Both return a process-wide 260-byte buffer, overwritten by the next call.
const char* encode_track_name(const char* text);
const char* track_file_path(const char* base_name, const char* track_name);

// Null when memory runs out. The program's device lives until the process
// ends; a device made for a short while goes with destroy_track_device.
TrackDevice* create_track_device(const char* base_name);

// Frees the device, its tracks and their keys; it stops being the current
// device if it was. Null is ignored.
void destroy_track_device(TrackDevice* device);

// The process-wide device that find_or_load_track uses (none at start).
void set_track_device(TrackDevice* device);
TrackDevice* current_track_device();

// The track of that name, its file read on the first request; null when
// there is no device or memory runs out.
Track* find_or_load_track(const char* name);

// Reads the track's file again and, when it holds every key its count
// promises, puts those keys in place of the track's. The track stays at its
// address, where the cache finds it. A missing file, or one caught half
// written, leaves the track as it was. True when the keys were replaced.
bool reload_track(const TrackDevice& device, Track& track);
