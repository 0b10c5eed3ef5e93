#pragma once
#include "app/render/picture.h"
#include "tests/support/command_run.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Running the real program to render, and reading what it made: video
// streams through ffprobe, decoded frames and sound through ffmpeg, PNGs
// through stb_image.

// The program started in `folder` with DISPLAY unset and the given
// arguments (and environment assignments before them); its lines are passed
// on to the display wrapper, which fails the test on any validation message.
CommandRun run_render(const std::filesystem::path& folder, const std::string& arguments,
                      const std::string& environment = "", const std::string& program = ZARMUN_PROGRAM);

// As run_render, with the file-size limit (ulimit -f) at `kibibytes`.
CommandRun run_render_with_file_size_limit(const std::filesystem::path& folder, const std::string& arguments,
                                           int kibibytes);

struct StreamFacts {
    std::string codec;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
    int64_t frames = 0; // counted by decoding
    double seconds = 0.0;
    int sampleRate = 0;
    int channels = 0;
};

// The file's streams in order; fails the calling test when ffprobe does.
std::vector<StreamFacts> stream_facts(const std::filesystem::path& video);

// Every video frame decoded to RGB.
std::vector<Picture> decoded_frames(const std::filesystem::path& video, uint32_t width, uint32_t height);

// The sound decoded to 16-bit stereo at 44100 Hz.
std::vector<int16_t> decoded_sound(const std::filesystem::path& video);

// "name md5" per decoded frame of the file's video stream, as ffmpeg's framemd5 gives it.
std::vector<std::string> frame_hashes(const std::filesystem::path& video);

Picture read_png(const std::filesystem::path& path);

// How far apart two pictures of one size are.
struct PictureDifference {
    double meanPerChannel = 0.0; // mean absolute difference of all channel values, 0 to 255
    double shareOver = 0.0;      // share of channel values that differ by more than the given threshold
};
PictureDifference difference(const Picture& a, const Picture& b, int threshold);

// The folder's file names, sorted, without the program's and the commands' own output files.
std::vector<std::string> files_in(const std::filesystem::path& folder);
