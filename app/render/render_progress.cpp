/*
 * Builds the lines a render prints, as strings made from counts, sizes and times, with no state
 * and no output of its own. The two progress functions divide by `total`, which must not be zero.
 */
#include "app/render/render_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds)
{
    // Rounded up, so 59.2 s reads 1:00 and 0:00 appears only when nothing is left.
    const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

} // namespace

std::string progress_text(int64_t done, int64_t total, double elapsedSeconds)
{
    const double rate = elapsedSeconds > 0.0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    // Before a frame is done or any time has passed there is no rate to divide by.
    const std::string left = rate > 0.0 ? clock_text(static_cast<double>(total - done) / rate) : "?";
    char text[160];
    std::snprintf(text, sizeof text, "frame %lld of %lld (%lld %%), %.1f frames/s, %s left",
                  static_cast<long long>(done), static_cast<long long>(total),
                  static_cast<long long>(done * 100 / total), rate, left.c_str());
    return text;
}

bool completes_a_tenth(int64_t done, int64_t total)
{
    // Compares whole tenths before and after this frame: of 25 frames, frame 3 goes from 20 / 25 =
    // 0 to 30 / 25 = 1. With ten frames or fewer, each one counts.
    return done * 10 / total != (done - 1) * 10 / total;
}

std::string video_result_text(const std::string& path, int64_t frames, int fps, uint32_t width, uint32_t height,
                              uintmax_t bytes)
{
    char text[160];
    std::snprintf(text, sizeof text, ": %.2f s, %lld frame%s of %u x %u, %.2f MB", static_cast<double>(frames) / fps,
                  static_cast<long long>(frames), frames == 1 ? "" : "s", width, height,
                  static_cast<double>(bytes) / 1e6);
    return "Wrote " + path + text;
}

std::string still_result_text(const std::string& path, double seconds, uint32_t width, uint32_t height, uintmax_t bytes)
{
    char text[160];
    std::snprintf(text, sizeof text, ": the frame at %.2f s, %u x %u, %.2f MB", seconds, width, height,
                  static_cast<double>(bytes) / 1e6);
    return "Wrote " + path + text;
}
