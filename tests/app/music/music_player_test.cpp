#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "app/music/music_player.h"
#include "tests/support/music_fixture.h"
#include "tests/support/temp_directory.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The music clock can never run ahead of real time (only what was handed to
// the device counts), but it may lag behind it: the device starts a little
// late, and on a busy machine the dummy driver's thread falls behind too.
constexpr double ahead_margin = 0.01;
constexpr double lag_margin = 0.3;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ClockWatch {
    bool went_backwards = false;
    double largest_lead = 0.0; // music position ahead of the steady clock
    double largest_lag = 0.0;  // music position behind the steady clock
    size_t reads = 0;
    std::set<double> distinct;
    double last = 0.0;
};

// Reads the clock every few milliseconds for `length`, comparing it with a
// steady clock started at `start`.
ClockWatch watch_clock(Clock::time_point start, std::chrono::milliseconds length)
{
    ClockWatch watch;
    while (Clock::now() - start < length) {
        const double position = music_position();
        const double elapsed = seconds_since(start);
        watch.went_backwards |= position < watch.last;
        watch.largest_lead = std::max(watch.largest_lead, position - elapsed);
        watch.largest_lag = std::max(watch.largest_lag, elapsed - position);
        watch.distinct.insert(position);
        watch.last = position;
        ++watch.reads;
        std::this_thread::sleep_for(7ms);
    }
    return watch;
}

// Set in a child process that is about to end while the music plays.
bool linger_at_exit = false;

void linger_if_asked()
{
    if (linger_at_exit)
        std::this_thread::sleep_for(300ms);
}

// GCC and Clang run this before every other initialiser, so the handler it
// registers runs after every static destructor at exit, the music player's
// included: an audio thread still running over freed samples then has a
// dozen callbacks' time to touch them.
[[gnu::constructor(101)]] void register_linger_at_exit()
{
    std::atexit(linger_if_asked);
}

class MusicPlayer : public testing::Test {
protected:
    void TearDown() override { stop_music(); }
    TempDirectory scratch{"app-test"};
};

TEST_F(MusicPlayer, ReadsZeroBeforeTheMusicStarts)
{
    EXPECT_EQ(music_position(), 0.0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(music_position(), 0.0);
}

TEST_F(MusicPlayer, DeviceClockGrowsSmoothlyWithRealTime)
{
    write_tone_mp3(scratch.file("music.mp3"), 44100, 2, 3.0, 440.0);
    testing::internal::CaptureStdout();
    const Clock::time_point start = Clock::now();
    start_music(scratch.file("music.mp3").string(), "dummy");
    const ClockWatch watch = watch_clock(start, 1500ms);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_FALSE(watch.went_backwards);
    EXPECT_LT(watch.largest_lead, ahead_margin);
    EXPECT_LT(watch.largest_lag, lag_margin);
    EXPECT_GT(watch.last, 1.5 - lag_margin);
    // A clock that only moved in whole device buffers (23 ms) would repeat
    // itself between callbacks at this reading rate.
    EXPECT_GT(watch.distinct.size(), watch.reads * 8 / 10);
}

TEST_F(MusicPlayer, ClockGoesOnInRealTimeAfterShortMusicEnds)
{
    write_tone_mp3(scratch.file("music.mp3"), 44100, 2, 0.3, 440.0);
    const Clock::time_point start = Clock::now();
    start_music(scratch.file("music.mp3").string(), "dummy");
    const ClockWatch watch = watch_clock(start, 1000ms);
    EXPECT_FALSE(watch.went_backwards);
    EXPECT_LT(watch.largest_lead, ahead_margin);
    EXPECT_LT(watch.largest_lag, lag_margin);
    EXPECT_GT(watch.last, 1.0 - lag_margin);
}

// The process ends while the audio thread runs: the device must close
// before the player's samples and lock are destroyed.
TEST_F(MusicPlayer, ProcessEndsCleanlyWhileTheMusicPlays)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = scratch.file("music.mp3").string();
    write_tone_mp3(path, 44100, 2, 30.0, 440.0);
    for (int run = 0; run < 3; ++run) {
        EXPECT_EXIT(
            {
                start_music(path, "dummy");
                while (music_position() < 0.1)
                    std::this_thread::sleep_for(10ms);
                linger_at_exit = true;
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << "run " << run;
    }
}

// A header claiming far more than the file holds: one line says so, the
// music plays what the file holds and the clock goes on past it.
TEST_F(MusicPlayer, CraftedLengthIsSaidOnceAndTheClockGoesOnPastTheMusic)
{
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 0.5, 440.0);
    set_announced_mp3_frames(path, 0x7fffffff);
    testing::internal::CaptureStdout();
    start_music(path.string(), "dummy");
    // The device clock passes the music's end only once its decoding is
    // over, and with that its line said.
    const Clock::time_point start = Clock::now();
    while (music_position() < 0.8 && Clock::now() - start < 20s)
        std::this_thread::sleep_for(10ms);
    const double position = music_position();
    stop_music();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_GE(position, 0.8);
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "not exactly one line: " << output;
    EXPECT_EQ(output.rfind("music: \"" + path.string() + "\" is cut short after 0.5 s (it announces ", 0), 0u)
        << output;
}

// Seeking and pausing work alike on the device clock and on the steady
// clock that stands in when there is no device.
class MusicControls : public MusicPlayer, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        write_tone_mp3(scratch.file("music.mp3"), 44100, 2, 40.0, 440.0);
        testing::internal::CaptureStdout(); // the steady clock says why in a line
        start_music(scratch.file("music.mp3").string(), GetParam());
        testing::internal::GetCapturedStdout();
    }
};

// After a seek the clock reads from the new place, forwards or back, and is
// never ahead of real time from there.
TEST_P(MusicControls, SeekMovesTheClockBothWays)
{
    for (const double target : {30.0, 2.0, 0.0}) {
        const Clock::time_point sought = Clock::now();
        seek_music(target);
        const ClockWatch watch = watch_clock(Clock::now(), 100ms);
        EXPECT_FALSE(watch.went_backwards) << "after a seek to " << target;
        EXPECT_GE(music_position(), target);
        EXPECT_LE(music_position(), target + seconds_since(sought) + ahead_margin);
    }
    seek_music(-5.0);
    EXPECT_LE(music_position(), ahead_margin);
}

TEST_P(MusicControls, PauseHoldsTheClockAndResumePlaysOnFromThere)
{
    seek_music(10.0);
    pause_music(true);
    EXPECT_TRUE(music_paused());
    const double held = music_position();
    EXPECT_GE(held, 10.0);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(music_position(), held);

    seek_music(20.0); // a seek while paused moves the held place
    EXPECT_EQ(music_position(), 20.0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(music_position(), 20.0);

    pause_music(false);
    EXPECT_FALSE(music_paused());
    const ClockWatch watch = watch_clock(Clock::now(), 300ms);
    EXPECT_FALSE(watch.went_backwards);
    EXPECT_GE(music_position(), 20.0);
    EXPECT_GT(watch.last, 20.0) << "the clock did not move on after resuming";
}

INSTANTIATE_TEST_SUITE_P(Clocks, MusicControls, testing::Values("dummy", "no-such-driver"),
                         [](const auto& info) { return std::string(info.param) == "dummy" ? "device" : "steady"; });

struct SilentCase {
    const char* name;
    const char* file_content; // null: no music file; "tone": a playable file
    const char* audio_driver;
    const char* message;
};

// Test names show the case, not its bytes.
void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentFallback : public MusicPlayer, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentFallback, SaysSoOnceAndRunsOnASteadyClock)
{
    const SilentCase& setting = GetParam();
    const auto path = scratch.file("music.mp3");
    if (setting.file_content && std::string(setting.file_content) == "tone")
        write_tone_mp3(path, 44100, 2, 1.0, 440.0);
    else if (setting.file_content)
        write_text_file(path, setting.file_content);

    testing::internal::CaptureStdout();
    start_music(path.string(), setting.audio_driver);
    // The steady clock starts as start_music returns, whatever the decoding
    // or the device attempts took before.
    const Clock::time_point start = Clock::now();
    const ClockWatch watch = watch_clock(start, 400ms);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(output.find('\n'), output.size() - 1) << "not exactly one line: " << output;
    EXPECT_NE(output.find(setting.message), std::string::npos) << output;
    EXPECT_FALSE(watch.went_backwards);
    EXPECT_LT(watch.largest_lead, ahead_margin);
    EXPECT_LT(watch.largest_lag, 0.05);
    EXPECT_GT(watch.last, 0.4 - 0.05);
    EXPECT_FALSE(std::filesystem::exists("sdlaudio.raw"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentFallback,
    testing::Values(SilentCase{"missing_file", nullptr, "dummy", "cannot play"},
                    SilentCase{"garbage_file", "ID3 but then nothing musical at all", "dummy", "cannot play"},
                    SilentCase{"no_such_driver", "tone", "no-such-driver", "no audio output device"},
                    SilentCase{"disk_driver_refused", "tone", "disk", "no audio output device"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
