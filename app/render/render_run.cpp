#include "app/render/render_run.h"

#include "app/settings/config.h"
#include "app/render/lights_strip.h"
#include "app/music/music_decoder.h"
#include "app/render/music_range.h"
#include "app/render/png_file.h"
#include "app/settings/production_files.h"
#include "app/render/render_progress.h"
#include "app/render/render_settings.h"
#include "app/platform/stop_signals.h"
#include "app/platform/terminal.h"
#include "app/render/video_file.h"
#include "assets/whole_file.h"
#include "engine/frame_slots.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "scene/frame_loop.h"
#include "sync/frame_values.h"
#include "sync/music_clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// During a render the music clock is the time of the frame being drawn, so
// the tracks are read exactly as a show reads them at that time.
double current_frame_time = 0.0;
double frame_clock()
{
    return current_frame_time;
}

int refuse(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

std::vector<int16_t> sound_for(const RenderSettings& settings)
{
    std::vector<int16_t> music;
    std::string error;
    if (!decode_music(music_file, &music, &error)) {
        std::printf("music: cannot read \"%s\": %s; the video's sound is silence\n", music_file, error.c_str());
        music.clear();
    }
    const int64_t frames = std::llround(static_cast<double>(settings.frameCount) * music_output_rate / settings.fps);
    return music_range(music, settings.from, frames);
}

void copy_final_picture(const FinalPicture& source, Picture& picture)
{
    const size_t count = static_cast<size_t>(source.width) * source.height;
    const int red = source.blueFirst ? 2 : 0;
    const int blue = 2 - red;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = source.pixels + i * 4;
        uint8_t* to = picture.rgb.data() + i * 3;
        to[0] = from[red];
        to[1] = from[1];
        to[2] = from[blue];
    }
}

// On a terminal one line rewritten after every frame; otherwise a line at
// every tenth of the whole.
class Progress {
public:
    explicit Progress(int64_t total) : total(total), terminal(standard_output_is_terminal()) {}

    void frame_done(int64_t done)
    {
        if (!terminal && !completes_a_tenth(done, total)) {
            return;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string text = progress_text(done, total, elapsed);
        if (terminal) {
            std::printf("\r%-72s%s", text.c_str(), done == total ? "\n" : "");
        } else {
            std::printf("%s\n", text.c_str());
        }
        std::fflush(stdout);
    }

private:
    int64_t total = 0;
    bool terminal = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

std::string result_line(const RenderSettings& settings, const Picture& picture, uint64_t bytes)
{
    const std::string path = settings.output.string();
    if (settings.video) {
        return video_result_text(path, settings.frameCount, settings.fps, picture.width, picture.height, bytes);
    }
    return still_result_text(path, settings.from, picture.width, picture.height, bytes);
}

// Any way out but the last leaves `output` uncommitted: its owner abandons
// it, and nothing appears at the name.
int render_frames(VkEngine& engine, const RenderSettings& settings, uint32_t stripHeight, VideoFile* video,
                  WholeFile& output)
{
    const std::string shownPath = settings.output.string();
    const auto cannot_write = [&shownPath](const std::string& error) {
        return refuse("Cannot write " + shownPath + ": " + error);
    };
    if (video) {
        if (const std::string error = video->start_file(output); !error.empty()) {
            return cannot_write(error);
        }
    }
    Picture picture{settings.width, settings.height + stripHeight, {}};
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    Progress progress(settings.frameCount);
    // Frame i is drawn while frame i - 1 is read back and written; the lights
    // are read at each frame's own time and kept in its frame slot until its
    // picture is there.
    LightValues lights[frame_slot_count];
    const int32_t firstFrame = engine.frameCount;
    for (int64_t i = 0; i <= settings.frameCount; ++i) {
        if (const char* request = stop_request_name()) {
            return refuse("Stop requested (" + std::string(request) + "); the render ends and " + shownPath +
                          " is not written");
        }
        if (i < settings.frameCount) {
            current_frame_time = frame_time(settings, i);
            const FrameValues values = frame_values_now();
            draw_to_final_target(engine, values);
            lights[frame_slot(firstFrame + static_cast<int32_t>(i))] = values.lights;
        }
        if (i == 0) {
            continue;
        }
        const int64_t written = i - 1;
        const int32_t writtenFrame = firstFrame + static_cast<int32_t>(written);
        copy_final_picture(engine.final_picture(writtenFrame), picture);
        if (stripHeight > 0) {
            paint_lights_strip(picture, settings.height, lights[frame_slot(writtenFrame)]);
        }
        const std::string error = video ? video->add_picture(picture) : write_png(output, picture);
        if (!error.empty()) {
            return cannot_write(error);
        }
        if (video) {
            progress.frame_done(written + 1);
        }
    }
    if (video) {
        if (const std::string error = video->finish(); !error.empty()) {
            return cannot_write(error);
        }
    }
    if (const std::string error = output.commit(); !error.empty()) {
        return cannot_write(error);
    }
    std::printf("%s\n", result_line(settings, picture, output.size()).c_str());
    return 0;
}

// The request checked against the production; the window size in
// config.toml is the default size.
std::string check_request(const CommandLine& line, RenderSettings* settings)
{
    Config config;
    if (line.size.empty()) {
        try {
            config = read_config(line.settingsFile);
        } catch (const ConfigError& error) {
            return error.what();
        }
    }
    return check_render(line, static_cast<uint32_t>(config.width), static_cast<uint32_t>(config.height), settings);
}

} // namespace

int run_render(const CommandLine& line)
{
    RenderSettings settings;
    if (const std::string error = check_request(line, &settings); !error.empty()) {
        return refuse(error);
    }
    const uint32_t stripHeight = settings.lightsStrip ? lights_strip_height(settings.height) : 0;

    // Everything that can be refused is, before the engine comes up: the
    // file is begun here, so a folder it cannot go in stops the render before
    // any work. It outlives the video module, which writes into it.
    WholeFile output;
    std::unique_ptr<VideoFile> video;
    if (settings.video) {
        std::string loadError;
        video = load_video_file(&loadError);
        if (!video) {
            return refuse("Render stopped: " + loadError);
        }
        const VideoFormat format{settings.width, settings.height + stripHeight, settings.fps};
        if (const std::string error = video->open_encoders(format, sound_for(settings)); !error.empty()) {
            return refuse("Render stopped: " + error);
        }
    }
    if (const std::string error = output.begin(settings.output); !error.empty()) {
        return refuse("Cannot write " + settings.output.string() + ": " + error);
    }

    set_music_clock(frame_clock);
    VkEngine engine{};
    engine.init_without_window(settings.width, settings.height);
    if (!engine.initialized) {
        std::printf("Render stopped: no Vulkan driver is available\n");
        return status_no_usable_gpu;
    }
    const int status = render_frames(engine, settings, stripHeight, video.get(), output);
    engine.cleanup();
    return status;
}
