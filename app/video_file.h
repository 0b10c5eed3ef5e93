#pragma once

#include "app/picture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    int fps = 0;
};

// An MP4 file of H.264 (yuv420p) pictures and AAC sound, written through
// FFmpeg's libraries. Every step returns an empty string when it worked,
// otherwise why it did not, in a few words, for the caller's line.
class VideoFile {
public:
    VideoFile();
    ~VideoFile(); // frees everything; a file left open is closed as it stands
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // The encoders, before any file is made. `sound`: interleaved 16-bit
    // stereo at 44100 Hz, as long as the video will be.
    std::string open_encoders(const VideoFormat& format, std::vector<int16_t> sound);
    // Creates the file at `path` (any name: the format is MP4 whatever it ends in).
    std::string open_file(const std::string& path);
    // The next picture, of the format's size, and the sound up to its end.
    std::string add_picture(const Picture& picture);
    // The rest of the sound, the encoders' last packets and the file's index.
    std::string finish();

private:
    struct Streams;
    std::unique_ptr<Streams> streams;
};
