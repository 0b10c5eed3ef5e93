#pragma once

#include <cstdint>
#include <string>

// What a render says while it works and when it is done.

// "frame 120 of 7320 (1 %), 9.8 frames/s, 12:14 left"
std::string progress_text(int64_t done, int64_t total, double elapsedSeconds);

// Whether frame `done` (counted from 1) completes a tenth of the whole: when
// the output is not a terminal, a line is written only then.
bool completes_a_tenth(int64_t done, int64_t total);

// "Wrote clip.mp4: 1.00 s, 12 frames of 160 x 90, 0.1 MB"
std::string video_result_text(const std::string& path, int64_t frames, int fps, uint32_t width, uint32_t height,
                              uintmax_t bytes);

// "Wrote still.png: the frame at 30.00 s, 425 x 225, 0.1 MB"
std::string still_result_text(const std::string& path, double seconds, uint32_t width, uint32_t height,
                              uintmax_t bytes);
