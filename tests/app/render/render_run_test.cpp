// The real program renders a small fixture production with DISPLAY unset:
// what the video holds, that it is the same twice, that a still is the
// video's frame, the lights strip, the sound's cut, and every refusal.
#include "app/music/music_decoder.h"
#include "lights/lights_layout.h"
#include "lights/lights_packet.h"
#include "sync/track_evaluation.h"
#include "sync/track_names.h"
#include "tests/app/render/render_checks.h"
#include "tests/support/fixture_production.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/music_fixture.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/small_disk.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int rows_per_second = 10;
constexpr uint32_t clip_width = 320;
constexpr uint32_t clip_height = 180;
constexpr int clip_fps = 12;
constexpr const char* clip_range = "--from 1 --to 2";
// The music is silent until this time, then a loud tone.
constexpr double tone_start = 1.5;
constexpr double music_seconds = 4.0;

// Tracks that change from frame to frame: the planet sweeps across the
// picture, letter Z rises, two light groups fade.
const FixtureTrack moving_tracks[] = {
    {track_names::planetX, {{0, -40.0f, 1}, {40, 40.0f, 0}}},
    {track_names::planetZ, {{0, -60.0f, 0}}},
    {track_names::Z, {{0, 0.0f, 1}, {20, 1.0f, 0}}},
    {track_names::LightFront, {{0, 0.0f, 1}, {20, 1.0f, 0}}},
    {track_names::LightBack, {{0, 3.0f, 0}}},
    {track_names::LightLeft, {{0, 2.0f, 1}, {30, 0.5f, 0}}},
    {track_names::LightRight, {{0, 2.5f, 0}}},
};

void lay_out_render_production(const fs::path& folder)
{
    FixtureOptions options;
    options.width = static_cast<int>(clip_width);
    options.height = static_cast<int>(clip_height);
    options.musicSeconds = music_seconds;
    options.tracks.assign(std::begin(moving_tracks), std::end(moving_tracks));
    write_production_files(folder, options);
    write_text_file(folder / "config.toml", config_text(options));
    write_tone_mp3(folder / "assets_export" / "space_noise.mp3", {.sample_rate = static_cast<int>(music_output_rate),
                                                                  .channels = 2,
                                                                  .seconds = music_seconds,
                                                                  .frequency = 440.0,
                                                                  .amplitude = 16000.0,
                                                                  .silent_start = tone_start,
                                                                  .both_channels = true});
}

// One folder and one clip for the tests that only read it.
class RenderedClip : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempDirectory("render-clip", {.keepAfterFailure = true});
        lay_out_render_production(folder->path());
        laidOut = files_in(folder->path());
        clipRun = new CommandRun(run_render(folder->path(), std::string("--render clip.mp4 --fps 12 ") + clip_range));
    }
    static void TearDownTestSuite()
    {
        delete clipRun;
        delete folder;
    }
    void SetUp() override
    {
        ASSERT_EQ(clipRun->status, 0) << clipRun->out << clipRun->err;
        ASSERT_TRUE(fs::exists(clip()));
    }
    static fs::path clip() { return folder->file("clip.mp4"); }

    static inline TempDirectory* folder = nullptr;
    static inline CommandRun* clipRun = nullptr;
    static inline std::vector<std::string> laidOut;
};

TEST_F(RenderedClip, HoldsFpsFramesOfH264AndOneSecondOfAac)
{
    const std::vector<StreamFacts> streams = stream_facts(clip());
    ASSERT_EQ(streams.size(), 2u);
    const StreamFacts& video = streams[0];
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(video.pixelFormat, "yuv420p");
    EXPECT_EQ(video.width, static_cast<int>(clip_width));
    EXPECT_EQ(video.height, static_cast<int>(clip_height));
    EXPECT_EQ(video.frames, clip_fps);
    EXPECT_NEAR(video.seconds, 1.0, 1e-6);
    const StreamFacts& audio = streams[1];
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, music_output_rate);
    EXPECT_EQ(audio.channels, 2);
    // One AAC frame is 1024 samples.
    EXPECT_NEAR(audio.seconds, 1.0, 1024.0 / music_output_rate);
    const std::vector<int16_t> sound = decoded_sound(clip());
    EXPECT_NEAR(static_cast<double>(sound.size()) / 2 / music_output_rate, 1.0, 1024.0 / music_output_rate);
}

TEST_F(RenderedClip, AwayFromATerminalWritesAProgressLineAtEachTenth)
{
    size_t lines = 0;
    for (size_t at = clipRun->out.find("frame "); at != std::string::npos; at = clipRun->out.find("frame ", at + 1)) {
        EXPECT_TRUE(at == 0 || clipRun->out[at - 1] == '\n') << "not at the start of a line";
        ++lines;
    }
    EXPECT_EQ(lines, 10u); // 12 frames: the tenths fall on 10 of them
    EXPECT_EQ(clipRun->out.find('\r'), std::string::npos);
}

TEST_F(RenderedClip, SaysWhatItWroteInItsLastLine)
{
    EXPECT_NE(clipRun->out.find("Wrote clip.mp4: 1.00 s, 12 frames of 320 x 180, "), std::string::npos) << clipRun->out;
    EXPECT_NE(clipRun->out.find("frame 12 of 12 (100 %)"), std::string::npos) << clipRun->out;
    std::vector<std::string> expected = laidOut;
    expected.push_back("clip.mp4");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(folder->path()), expected) << "a temporary file was left behind";
}

TEST_F(RenderedClip, SoundIsTheMusicCutToTheRange)
{
    // The tone starts 0.5 s into a clip that starts 1 s into the music.
    const std::vector<int16_t> sound = decoded_sound(clip());
    size_t onset = 0;
    while (onset < sound.size() && std::abs(sound[onset]) < 4000) {
        ++onset;
    }
    ASSERT_LT(onset, sound.size()) << "no tone in the sound";
    const double onsetSeconds = static_cast<double>(onset / 2) / music_output_rate;
    EXPECT_NEAR(onsetSeconds, tone_start - 1.0, 0.03);
}

TEST_F(RenderedClip, SameCommandTwiceGivesIdenticalFrames)
{
    const TempDirectory again("render-again", {.keepAfterFailure = true});
    lay_out_render_production(again.path());
    const CommandRun run = run_render(again.path(), std::string("--render clip.mp4 --fps 12 ") + clip_range);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> first = frame_hashes(clip());
    EXPECT_EQ(first.size(), static_cast<size_t>(clip_fps));
    EXPECT_EQ(frame_hashes(again.file("clip.mp4")), first);
}

// Codec loss between a still and its frame in the video: a few values at
// edges (the chroma is halved both ways), about 0.3 % of them past the
// threshold here; a frame's neighbours, with the planet several pixels on,
// have over 4 % past it.
constexpr int codec_threshold = 64;
constexpr double codec_share = 0.01;

TEST_F(RenderedClip, StillEqualsTheVideoFrameAtItsTimeAndNotItsNeighbours)
{
    const std::vector<Picture> frames = decoded_frames(clip(), clip_width, clip_height);
    ASSERT_EQ(frames.size(), static_cast<size_t>(clip_fps));
    const int index = 6; // 1 s + 6 / 12 s
    const CommandRun run = run_render(folder->path(), "--still 1.5 still.png");
    ASSERT_EQ(run.status, 0);
    const Picture still = read_png(folder->file("still.png"));
    const PictureDifference same = difference(still, frames[index], codec_threshold);
    EXPECT_LT(same.shareOver, codec_share);
    EXPECT_LT(same.meanPerChannel, 3.0);
    for (const int neighbour : {index - 1, index + 1}) {
        const PictureDifference other = difference(still, frames[neighbour], codec_threshold);
        EXPECT_GT(other.shareOver, 2 * codec_share) << "frame " << neighbour;
    }
    fs::remove(folder->file("still.png"));
}

TEST_F(RenderedClip, FramesAtTwoTimesDiffer)
{
    const std::vector<Picture> frames = decoded_frames(clip(), clip_width, clip_height);
    ASSERT_EQ(frames.size(), static_cast<size_t>(clip_fps));
    EXPECT_GT(difference(frames.front(), frames.back(), codec_threshold).shareOver, 0.05);
}

TEST(RenderOnATerminal, RewritesOneProgressLineInPlace)
{
    const TempDirectory folder("render-terminal", {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    // script(1) runs the program on a terminal of its own.
    const std::string program = std::string(ZARMUN_PROGRAM) + " --render clip.mp4 --fps 10 --to 1";
    const CommandRun run = run_command("cd " + shell_quoted(folder.path().string()) +
                                           " && env -u DISPLAY script -qec " + shell_quoted(program) + " /dev/null",
                                       folder.path());
    std::cout << run.out << run.err << std::flush;
    ASSERT_EQ(run.status, 0);
    for (int frame = 1; frame <= 10; ++frame) {
        const std::string line = "\rframe " + std::to_string(frame) + " of 10 (";
        EXPECT_NE(run.out.find(line), std::string::npos) << "frame " << frame;
    }
    EXPECT_NE(run.out.find("Wrote clip.mp4: 1.00 s, 10 frames of 320 x 180"), std::string::npos);
}

// A TCP port on 127.0.0.1 that takes connections without answering, in place
// of the lighting daemon: whether anything connected is all it tells.
class ListeningPort {
public:
    ListeningPort()
    {
        socket_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
        socklen_t length = sizeof address;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(socket_, 8) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
        fcntl(socket_, F_SETFL, O_NONBLOCK);
    }
    ~ListeningPort() { close(socket_); }
    int port() const { return port_; }
    bool someone_connected()
    {
        const int connection = accept(socket_, nullptr, nullptr);
        if (connection < 0) {
            return false;
        }
        close(connection);
        return true;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST(RenderLights, NeitherDatagramNorDmxIsSent)
{
    LightsReceiver receiver;
    ASSERT_GT(receiver.port(), 0);
    ListeningPort daemon;
    ASSERT_GT(daemon.port(), 0);
    const TempDirectory folder("render-no-lights", {.keepAfterFailure = true});
    FixtureOptions options = scene_options(receiver.port());
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());
    write_text_file(folder.path() / "config.toml",
                    config_text(options) + "[dmx]\ndaemon_port = " + std::to_string(daemon.port()) + "\n");
    for (const char* arguments : {"--render clip.mp4 --fps 10 --to 1 --size 160x90", "--still 0.5 still.png"}) {
        const CommandRun run = run_render(folder.path(), arguments);
        ASSERT_EQ(run.status, 0) << arguments;
    }
    std::this_thread::sleep_for(200ms); // anything sent is in by now
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_FALSE(daemon.someone_connected());
    // The port does tell a connection.
    ListeningPort check;
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{.sin_family = AF_INET,
                   .sin_port = htons(static_cast<uint16_t>(check.port())),
                   .sin_addr = {htonl(INADDR_LOOPBACK)},
                   .sin_zero = {}};
    ASSERT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(check.someone_connected());
    close(probe);
}

// ---------------------------------------------------------------------------
// The show's scene, as the end-to-end runs check it in the show's window:
// the planet where its tracks put it, letter Z lifted, the frame's band.

XDisplayWatch::Pixel mean_of_square(const Picture& picture, int x, int y)
{
    int sums[3] = {};
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* at = picture.rgb.data() + (static_cast<size_t>(y + dy) * picture.width + (x + dx)) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                sums[channel] += at[channel];
            }
            ++count;
        }
    }
    return {sums[0] / count, sums[1] / count, sums[2] / count};
}

TEST(RenderedScene, IsTheSceneTheShowDraws)
{
    const TempDirectory folder("render-scene", {.keepAfterFailure = true});
    const FixtureOptions options = scene_options(0);
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());
    const CommandRun run = run_render(folder.path(), "--still 1 scene.png");
    ASSERT_EQ(run.status, 0);
    const Picture still = read_png(folder.file("scene.png"));
    ASSERT_EQ(still.width, static_cast<uint32_t>(options.width));
    ASSERT_EQ(still.height, static_cast<uint32_t>(options.height));
    expect_scene_drawn([&still](int x, int y) { return mean_of_square(still, x, y); }, options.width, options.height);
}

// ---------------------------------------------------------------------------
// The lights strip, read from a still, where the colours are exact.

Track fixture_track(const char* name)
{
    for (const FixtureTrack& track : moving_tracks) {
        if (std::string(track.name) == name) {
            return Track{nullptr, const_cast<TrackKey*>(track.keys.data()), static_cast<int32_t>(track.keys.size())};
        }
    }
    return {};
}

LightColour strip_pixel(const Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* at = picture.rgb.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
    return {at[0], at[1], at[2]};
}

class LightsStripStill : public testing::TestWithParam<double> {};

TEST_P(LightsStripStill, ShowsTheColoursTheLightsRuleGivesForTheTracksAtThatTime)
{
    const TempDirectory folder("render-strip", {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    const double seconds = GetParam();
    const CommandRun run =
        run_render(folder.path(), "--still " + std::to_string(seconds) + " strip.png --lights-strip");
    ASSERT_EQ(run.status, 0);
    const Picture still = read_png(folder.file("strip.png"));
    const uint32_t stripHeight = still.height - clip_height;
    ASSERT_EQ(still.width, clip_width);
    ASSERT_GE(stripHeight, 8u);

    const char* groupTracks[] = {track_names::LightFront, track_names::LightBack, track_names::LightLeft,
                                 track_names::LightRight};
    std::vector<LightColour> seen;
    for (size_t group = 0; group < lights_layout::group_count; ++group) {
        const float value =
            static_cast<float>(evaluate_track(fixture_track(groupTracks[group]), seconds * rows_per_second));
        const LightColour expected = light_colour(value);
        for (size_t entry = lights_layout::group_first_entry[group];
             entry < lights_layout::group_first_entry[group + 1]; ++entry) {
            // The middle of the light's slot: 24 lights and 3 gaps across the width.
            const size_t slot = entry + group;
            const auto x = static_cast<uint32_t>((slot + 0.5) * clip_width / 27);
            const LightColour colour = strip_pixel(still, x, clip_height + stripHeight / 2);
            EXPECT_EQ(colour, expected) << groupTracks[group] << " entry " << entry << " at " << seconds << " s";
            seen.push_back(colour);
        }
    }
    // The fixture's four groups show four different colours at these times.
    EXPECT_NE(seen.front(), seen[8]);
    EXPECT_NE(seen[14], seen[19]);
}

INSTANTIATE_TEST_SUITE_P(Times, LightsStripStill, testing::Values(0.5, 1.5, 3.25));

// ---------------------------------------------------------------------------
// Requests refused, each with its line and status, leaving no file.

struct RefusedCase {
    const char* name;
    const char* arguments;
    int status;
    const char* said;
    const char* environment = "";
};

class RefusedRender : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRender, EndsWithOneLineItsStatusAndNoFile)
{
    const RefusedCase& scenario = GetParam();
    const TempDirectory folder(std::string("render-refused-") + scenario.name, {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    fs::create_directory(folder.file("taken.mp4"));
    const std::vector<std::string> before = files_in(folder.path());

    const CommandRun run = run_render(folder.path(), scenario.arguments, scenario.environment);
    EXPECT_EQ(run.status, scenario.status);
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(scenario.said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "not one line:\n" << said;
    EXPECT_EQ(files_in(folder.path()), before);
}

const RefusedCase refused_cases[] = {
    {"UnknownExtension", "--render clip.avi", 1, "--render: \"clip.avi\" does not end in .mp4"},
    {"StillNotPng", "--still 1 still.jpg", 1, "--still: \"still.jpg\" does not end in .png"},
    {"SizeMalformed", "--render clip.mp4 --size 320by180", 1, "--size: \"320by180\" is not WIDTHxHEIGHT"},
    {"SizeZero", "--still 1 still.png --size 0x180", 1, "--size 0x180: width and height must be from 1 to 8192"},
    {"FromNotBeforeTo", "--render clip.mp4 --from 2 --to 1", 1, "--from 2 is not before --to 1"},
    {"FromOutside", "--render clip.mp4 --from 123", 1, "--from 123 is outside the production (0 to 122 s)"},
    {"ToOutside", "--render clip.mp4 --to 500", 1, "--to 500 is outside the production"},
    {"StillOutside", "--still 122.5 still.png", 1, "--still 122.5 is outside the production"},
    {"FolderMissing", "--render missing/clip.mp4", 1, "Cannot write missing/clip.mp4: No such file or directory"},
    {"FolderIsAFile", "--still 1 config.toml/still.png", 1, "Cannot write config.toml/still.png: Not a directory"},
    {"PathIsAFolder", "--render taken.mp4", 1, "Cannot write taken.mp4: it is a folder"},
    {"EncoderCannotOpen", "--render clip.mp4 --size 161x91", 1,
     "Render stopped: could not open the H.264 encoder for 161 x 91 pictures at 60 frames per second: "},
    {"NoVulkanDriver", "--still 1 still.png", 2, "Render stopped: no Vulkan driver is available",
     "VK_ICD_FILENAMES=/nonexistent/icd.json"},
    {"UnknownOption", "--render clip.mp4 --speed 2", 64, "--speed"},
    {"FpsNotANumber", "--render clip.mp4 --fps many", 64, "many"},
    {"Version", "--version", 0, "zarmun 1.0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRender, testing::ValuesIn(refused_cases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The video encoder is a module beside the program, loaded by a render only.

TEST(VideoModule, TheProgramDoesNotLinkTheVideoLibraries)
{
    const TempDirectory folder("render-linked");
    const CommandRun run = run_command("ldd " + shell_quoted(ZARMUN_PROGRAM), folder.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& linked = run.out;
    ASSERT_NE(linked.find("libvulkan"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libavcodec"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libavformat"), std::string::npos) << linked;
}

TEST(VideoModule, MissingStopsAVideoRenderWithOneLineAndLeavesStillsWorking)
{
    const TempDirectory folder("render-no-module", {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    const fs::path alone = folder.file("alone");
    fs::create_directory(alone);
    fs::copy_file(ZARMUN_PROGRAM, alone / "zarmun");
    const std::string program = (alone / "zarmun").string();
    const std::vector<std::string> before = files_in(folder.path());

    const CommandRun video = run_render(folder.path(), "--render clip.mp4 --fps 10 --to 1", "", program);
    EXPECT_EQ(video.status, 1);
    const std::string said = video.out + video.err;
    EXPECT_NE(said.find("Render stopped: the video encoder could not be loaded ("), std::string::npos) << said;
    EXPECT_NE(said.find("zarmun-video"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "not one line:\n" << said;
    EXPECT_EQ(files_in(folder.path()), before);

    const CommandRun still = run_render(folder.path(), "--still 1 still.png", "", program);
    EXPECT_EQ(still.status, 0);
    EXPECT_TRUE(fs::exists(folder.file("still.png")));
}

// ---------------------------------------------------------------------------
// Stopped from outside part-way, by a request or outright: the file being
// written has no name, so nothing is left of it.

// The size of the file the program is writing in `folder` and has not named
// yet (/proc shows it as "FOLDER/#INODE (deleted)"); 0 while there is none.
uintmax_t unnamed_file_bytes(pid_t pid, const fs::path& folder)
{
    const std::string prefix = fs::canonical(folder).string() + "/#";
    std::error_code error;
    for (fs::directory_iterator entry("/proc/" + std::to_string(pid) + "/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string target = fs::read_symlink(entry->path(), error).string();
        if (!error && target.starts_with(prefix) && target.ends_with(" (deleted)")) {
            const uintmax_t bytes = fs::file_size(entry->path(), error); // through the link, the file's own size
            return error ? 0 : bytes;
        }
    }
    return 0;
}

// Whether the program still has its own handler for the signal: a stop
// signal's handler puts the default action back once it has run.
bool catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigCgt:")) {
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

struct Interruption {
    const char* name;
    std::vector<int> signals; // each sent once the program has taken the one before
    const char* said;         // the program's line; empty when a signal ends it outright
};

class InterruptedRender : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedRender, LeavesNoFileBehind)
{
    const Interruption& interruption = GetParam();
    const TempDirectory folder(std::string("render-interrupted-") + interruption.name, {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    const std::vector<std::string> before = files_in(folder.path());
    // Far more frames than are drawn before the signal arrives.
    ProgramRun run({.program = ZARMUN_PROGRAM,
                    .workingFolder = folder.path(),
                    .withoutDisplay = true,
                    .arguments = {"--render", "long.mp4", "--size", "160x90", "--fps", "240"}});
    ASSERT_TRUE(run.started());
    // Bytes in the file: the engine is up and the frames are being written.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (unnamed_file_bytes(run.pid(), folder.path()) == 0 && !run.has_exited() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(run.has_exited()) << run.ending() << ":\n" << run.output();
    ASSERT_GT(unnamed_file_bytes(run.pid(), folder.path()), 0u) << "no file being written:\n" << run.output();
    for (size_t i = 0; i < interruption.signals.size(); ++i) {
        if (i > 0) {
            // Two signals sent at once are one: the second waits for the first to be taken.
            const int previous = interruption.signals[i - 1];
            while (!run.has_exited() && catches(run.pid(), previous) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(1ms);
            }
        }
        run.send_signal(interruption.signals[i]);
    }
    const std::optional<int> status = run.wait_for_exit(60s);
    const std::string output = run.output();
    std::cout << output << std::flush;
    ASSERT_TRUE(run.has_exited()) << "did not end after " << interruption.name;
    if (*interruption.said != '\0') {
        EXPECT_EQ(status, 1) << run.ending();
        EXPECT_NE(output.find(interruption.said), std::string::npos) << output;
    } else {
        // Ended by the signal, or (a second one coming as the render was
        // ending after the first) with status 1 anyway.
        EXPECT_NE(status, 0) << run.ending();
    }
    EXPECT_EQ(output.find("Wrote"), std::string::npos) << output;
    EXPECT_EQ(files_in(folder.path()), before);
}

const Interruption interruptions[] = {
    {"SIGINT", {SIGINT}, "Stop requested (SIGINT); the render ends and long.mp4 is not written\n"},
    {"SIGTERM", {SIGTERM}, "Stop requested (SIGTERM); the render ends and long.mp4 is not written\n"},
    {"SIGHUP", {SIGHUP}, "Stop requested (SIGHUP); the render ends and long.mp4 is not written\n"},
    {"TwoQuickSIGINTs", {SIGINT, SIGINT}, ""},
    {"SIGKILL", {SIGKILL}, ""},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRender, testing::ValuesIn(interruptions),
                         [](const testing::TestParamInfo<Interruption>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Where the file cannot be written whole: one line, status 1, and the file
// that was at the name stays as it was.

// The failure's one line on standard error; standard output has the
// engine's lines of a render that began, and no "Wrote".
void expect_one_line(const CommandRun& run, const std::string& line)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(run.out.find("Wrote"), std::string::npos) << run.out;
}

struct LimitedRender {
    const char* name;
    const char* arguments;
    const char* said;
};

class RenderPastTheFileSizeLimit : public testing::TestWithParam<LimitedRender> {};

TEST_P(RenderPastTheFileSizeLimit, SaysSoInOneLineAndKeepsTheOldFile)
{
    const LimitedRender& render = GetParam();
    const TempDirectory folder(std::string("render-limited-") + render.name, {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    write_text_file(folder.file("old.png"), "the old picture");
    write_text_file(folder.file("old.mp4"), "the old video");
    const std::vector<std::string> before = files_in(folder.path());
    // Both files are several times this.
    const CommandRun run = run_render_with_file_size_limit(folder.path(), render.arguments, 8);
    expect_one_line(run, render.said);
    EXPECT_EQ(read_text(folder.file("old.png")), "the old picture");
    EXPECT_EQ(read_text(folder.file("old.mp4")), "the old video");
    EXPECT_EQ(files_in(folder.path()), before);
}

const LimitedRender limited_renders[] = {
    {"Still", "--still 1 old.png", "Cannot write old.png: File too large\n"},
    {"Video", "--render old.mp4 --fps 12 --from 1 --to 2", "Cannot write old.mp4: File too large\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, RenderPastTheFileSizeLimit, testing::ValuesIn(limited_renders),
                         [](const testing::TestParamInfo<LimitedRender>& info) { return info.param.name; });

TEST(RenderOnAFullDisk, SaysSoInOneLineAndKeepsTheOldPicture)
{
    const TempDirectory folder("render-full-disk", {.keepAfterFailure = true});
    lay_out_render_production(folder.path());
    SmallDisk disk(folder.file("disk"), 200);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why_not();
    }
    const fs::path good = fs::path(ZARMUN_REFERENCE_STILLS) / "still_003s.png";
    fs::copy_file(good, disk.path() / "x.png");
    // The still is several times this.
    disk.fill_leaving(8 * 1024);
    const CommandRun run = run_render(folder.path(), "--still 1 disk/x.png");
    expect_one_line(run, "Cannot write disk/x.png: No space left on device\n");
    EXPECT_EQ(read_text(disk.path() / "x.png"), read_text(good));
    EXPECT_EQ(files_in(disk.path()), (std::vector<std::string>{"filler", "x.png"}));
}

// ---------------------------------------------------------------------------
// Two renders to one name at once: each its own file until the end, the last
// to finish wins, and what is at the name is whole.

struct SharedName {
    const char* name;
    const char* arguments; // the file is ../out/<name>
    void (*expect_whole)(const fs::path& file);
};

void expect_whole_clip(const fs::path& file)
{
    const std::vector<StreamFacts> streams = stream_facts(file);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].frames, clip_fps);
    EXPECT_EQ(streams[1].codec, "aac");
}

void expect_whole_still(const fs::path& file)
{
    const Picture still = read_png(file);
    EXPECT_EQ(still.width, clip_width);
    EXPECT_EQ(still.height, clip_height);
}

class TwoRendersToOneName : public testing::TestWithParam<SharedName> {};

TEST_P(TwoRendersToOneName, BothEndAndTheFileAtTheNameIsWhole)
{
    const SharedName& shared = GetParam();
    const TempDirectory folder(std::string("render-shared-") + shared.name, {.keepAfterFailure = true});
    const fs::path out = folder.file("out");
    fs::create_directory(out);
    const fs::path productions[] = {folder.file("one"), folder.file("two")};
    for (const fs::path& production : productions) {
        fs::create_directory(production);
        lay_out_render_production(production);
    }
    CommandRun runs[2];
    std::thread second([&] { runs[1] = run_render(productions[1], shared.arguments); });
    runs[0] = run_render(productions[0], shared.arguments);
    second.join();
    for (const CommandRun& run : runs) {
        const std::string said = run.out + run.err;
        EXPECT_TRUE(run.status == 0 || (run.status == 1 && std::count(said.begin(), said.end(), '\n') == 1))
            << run.status << ":\n"
            << said;
    }
    EXPECT_EQ(files_in(out), std::vector<std::string>{shared.name});
    shared.expect_whole(out / shared.name);
}

const SharedName shared_names[] = {
    {"clip.mp4", "--render ../out/clip.mp4 --fps 12 --from 1 --to 2", expect_whole_clip},
    {"still.png", "--still 1 ../out/still.png", expect_whole_still},
};

INSTANTIATE_TEST_SUITE_P(Files, TwoRendersToOneName, testing::ValuesIn(shared_names),
                         [](const testing::TestParamInfo<SharedName>& info) {
                             return std::string(info.param.name).substr(0, std::string(info.param.name).find('.'));
                         });

} // namespace
