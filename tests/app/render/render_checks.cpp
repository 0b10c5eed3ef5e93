#include "tests/app/render/render_checks.h"

#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs an ffmpeg or ffprobe command line in the video's folder; its
// standard output is returned.
std::string tool_output(const std::string& command, const fs::path& video)
{
    const CommandRun run = run_command(command, video.parent_path());
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    return run.out;
}

std::string render_command(const fs::path& folder, const std::string& arguments, const std::string& environment,
                           const std::string& program)
{
    return "cd " + shell_quoted(folder.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " " +
           shell_quoted(program) + " " + arguments;
}

// Its lines are passed on, and the command's files in the folder go.
CommandRun run_in(const fs::path& folder, const std::string& command)
{
    const CommandRun run = run_command(command, folder);
    std::cout << run.out << run.err << std::flush;
    fs::remove(folder / "command.out");
    fs::remove(folder / "command.err");
    return run;
}

} // namespace

CommandRun run_render(const fs::path& folder, const std::string& arguments, const std::string& environment,
                      const std::string& program)
{
    return run_in(folder, render_command(folder, arguments, environment, program));
}

CommandRun run_render_with_file_size_limit(const fs::path& folder, const std::string& arguments, int kibibytes)
{
    // bash counts the limit in kibibytes (a POSIX sh in 512-byte blocks).
    const std::string inner =
        "ulimit -f " + std::to_string(kibibytes) + " && " + render_command(folder, arguments, "", ZARMUN_PROGRAM);
    return run_in(folder, "bash -c '" + inner + "'");
}

std::vector<StreamFacts> stream_facts(const fs::path& video)
{
    const std::string output =
        tool_output("ffprobe -v error -count_frames -show_entries "
                    "stream=codec_name,pix_fmt,width,height,nb_read_frames,duration,sample_rate,channels " +
                        shell_quoted(video.string()),
                    video);
    std::vector<StreamFacts> streams;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") {
            streams.emplace_back();
            continue;
        }
        const size_t equals = line.find('=');
        if (streams.empty() || equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        StreamFacts& stream = streams.back();
        const bool number = value != "N/A" && !value.empty();
        if (key == "codec_name")
            stream.codec = value;
        if (key == "pix_fmt")
            stream.pixelFormat = value;
        if (key == "width" && number)
            stream.width = std::stoi(value);
        if (key == "height" && number)
            stream.height = std::stoi(value);
        if (key == "nb_read_frames" && number)
            stream.frames = std::stoll(value);
        if (key == "duration" && number)
            stream.seconds = std::stod(value);
        if (key == "sample_rate" && number)
            stream.sampleRate = std::stoi(value);
        if (key == "channels" && number)
            stream.channels = std::stoi(value);
    }
    return streams;
}

std::vector<Picture> decoded_frames(const fs::path& video, uint32_t width, uint32_t height)
{
    const fs::path raw = video.parent_path() / "frames.rgb";
    tool_output("ffmpeg -v error -y -i " + shell_quoted(video.string()) + " -map 0:v -f rawvideo -pix_fmt rgb24 " +
                    shell_quoted(raw.string()),
                video);
    const std::vector<uint8_t> bytes = read_bytes(raw);
    fs::remove(raw);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    EXPECT_EQ(bytes.size() % frameBytes, 0u) << "not whole frames of " << width << " x " << height;
    std::vector<Picture> frames;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        frames.push_back(
            Picture{width, height, std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + frameBytes)});
    }
    return frames;
}

std::vector<int16_t> decoded_sound(const fs::path& video)
{
    const fs::path raw = video.parent_path() / "sound.raw";
    tool_output("ffmpeg -v error -y -i " + shell_quoted(video.string()) +
                    " -map 0:a -f s16le -acodec pcm_s16le -ar 44100 -ac 2 " + shell_quoted(raw.string()),
                video);
    const std::vector<uint8_t> bytes = read_bytes(raw);
    fs::remove(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::copy_n(bytes.data(), samples.size() * 2, reinterpret_cast<uint8_t*>(samples.data()));
    return samples;
}

std::vector<std::string> frame_hashes(const fs::path& video)
{
    const std::string output =
        tool_output("ffmpeg -v error -i " + shell_quoted(video.string()) + " -map 0:v -f framemd5 -", video);
    std::vector<std::string> hashes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != '#') {
            hashes.push_back(line);
        }
    }
    return hashes;
}

Picture read_png(const fs::path& path)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.string().c_str(), &width, &height, &channels, 3);
    EXPECT_NE(pixels, nullptr) << "cannot read " << path;
    if (pixels == nullptr) {
        return {};
    }
    Picture picture{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                    std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 3)};
    stbi_image_free(pixels);
    return picture;
}

PictureDifference difference(const Picture& a, const Picture& b, int threshold)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) {
        return {255.0, 1.0};
    }
    double total = 0.0;
    size_t over = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int apart = std::abs(int{a.rgb[i]} - int{b.rgb[i]});
        total += apart;
        over += apart > threshold ? 1 : 0;
    }
    const auto count = static_cast<double>(a.rgb.size());
    return {total / count, static_cast<double>(over) / count};
}

std::vector<std::string> files_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "command.out" && name != "command.err" && name != "program-output.txt") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
