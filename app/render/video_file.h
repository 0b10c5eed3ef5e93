#pragma once

#include "app/render/picture.h"
#include "assets/whole_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    int fps = 0;
};

// An MP4 file of H.264 (yuv420p) pictures and AAC sound. Every step returns
// an empty string when it worked, otherwise why it did not, in a few words,
// for the caller's line.
//
// It is written through FFmpeg's libraries, which live in a module of their
// own beside the program (load_video_file): loading them and the hundred and
// more libraries they bring costs a show a tenth of a second before its first
// frame, for nothing a show uses.
class VideoFile {
public:
    virtual ~VideoFile() = default; // frees everything; writes nothing more to the file

    // The encoders, before any file is made. `sound`: interleaved 16-bit
    // stereo at 44100 Hz, as long as the video will be.
    virtual std::string open_encoders(const VideoFormat& format, std::vector<int16_t> sound) = 0;
    // Starts the MP4 in `file`, begun by the caller, who commits it after
    // finish. Every byte goes through it: the module writes, seeks and reads
    // back there (to move the index to the front) and never opens a path.
    virtual std::string start_file(WholeFile& file) = 0;
    // The next picture, of the format's size, and the sound up to its end.
    virtual std::string add_picture(const Picture& picture) = 0;
    // The rest of the sound, the encoders' last packets and the file's index.
    virtual std::string finish() = 0;
};

// The module's one entry point: a new VideoFile, owned by the caller.
using CreateVideoFile = VideoFile* (*)();
inline constexpr const char* create_video_file_symbol = "zarmun_create_video_file";

// A new VideoFile from the module beside the program, loaded on first use
// and kept for the rest of the run. Null, with *error saying why, when the
// module cannot be loaded.
std::unique_ptr<VideoFile> load_video_file(std::string* error);
