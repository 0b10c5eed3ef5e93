// Rehearsing with the real program under a virtual display: starting
// anywhere, pausing and seeking with the keys, track files rewritten while
// it plays (or replaced by what must not be read), and the installation
// loop.
#include "lights/lights_packet.h"
#include "sync/track_writer.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"
#include "tests/support/track_file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Exit status expected when the command line is refused; --help and --version end with 0.
constexpr int usage_status = 64;

// One run of the program in a folder of its own, with the receiver of its lights and the watch on
// its display. The order of the members matters: they are destroyed in reverse, so the run goes
// first, while the folder, the watch and the receiver still exist.
struct Rehearsal {
    LightsReceiver receiver;
    XDisplayWatch watch;
    TempDirectory folder;
    // Optional because the program can start only once the constructor has filled the folder it
    // reads.
    std::optional<ProgramRun> run;

    Rehearsal(const std::string& name, std::vector<std::string> arguments)
        : folder("e2e-" + name, {.keepAfterFailure = true})
    {
        // The receiver is already there, so its port can be written into the production's options.
        // All files must be in place before the program starts on the next line.
        lay_out_production(folder.path(), stepped_front_options(receiver.port()));
        run.emplace(ProgramRun::Options{ZARMUN_PROGRAM, folder.path(), false, {}, std::move(arguments)});
    }

    // Frames on the screen and datagrams on the way.
    void wait_until_playing()
    {
        // The wait also ends when the program exits, so a failed start is reported at once with
        // its output and not after 120 s.
        watch.pump_until([&] { return frame_times(watch).size() >= 10 || run->has_exited(); }, 120s);
        ASSERT_GE(frame_times(watch).size(), 10u) << pass_output_on(*run);
    }

    // Pumps until `frames` more frames have shown their time.
    std::vector<double> frames_after(size_t frames)
    {
        // The count is taken after catching up, so that frames drawn before this call are not
        // mistaken for new ones.
        watch.catch_up();
        const size_t before = frame_times(watch).size();
        watch.pump_until([&] { return frame_times(watch).size() >= before + frames || run->has_exited(); }, 60s);
        const std::vector<double> times = frame_times(watch);
        // One pump may bring more than `frames`, and an exit or the 60 s limit may leave fewer or
        // none, so the result can be empty. The minimum keeps the start of the range inside the
        // vector.
        return {times.begin() + static_cast<std::ptrdiff_t>(std::min(before, times.size())), times.end()};
    }

    // Pumps until the program has said `line`.
    void wait_for_line(const std::string& line)
    {
        // Searches all the output so far, so a line said before the call satisfies it too. To tell
        // a repeated line from the first, compare count_of() before and after.
        watch.pump_until([&] { return run->output().find(line) != std::string::npos || run->has_exited(); }, 30s);
        ASSERT_NE(run->output().find(line), std::string::npos) << pass_output_on(*run);
    }

    // A whole track file rewritten, as the compiler does, for another
    // track: once it is read, the helper has looked at every file again.
    void wait_for_another_look()
    {
        // Counted before the file is written: a reading that finished in between would otherwise
        // pass for an old one, and the wait would run out.
        const size_t said = count_of(run->output(), "Tracks read again");
        ASSERT_TRUE(write_track_file((folder.path() / "sync_LightRight.track").string(), {{0, 0.25f, 0}}));
        watch.pump_until([&] { return count_of(run->output(), "Tracks read again") > said || run->has_exited(); }, 30s);
        ASSERT_GT(count_of(run->output(), "Tracks read again"), said) << pass_output_on(*run);
    }

    // Needs at least one datagram received, since back() of an empty vector is undefined.
    LightColour last_front() const { return first_front_colour(receiver.received().back()); }

    static size_t count_of(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        // Goes on one character after the start of each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    void end_with_escape()
    {
        press_escape(watch);
        const std::optional<int> status = run->wait_for_exit(30s);
        // Comes before the assertion, which returns from here on failure, so the output of a
        // program that hangs is passed on as well.
        pass_output_on(*run);
        ASSERT_TRUE(status.has_value()) << "still running after Escape";
        EXPECT_EQ(*status, 0);
    }
};

// Builds the line expected for a track file that is refused. The tests search for it word for
// word, so a new wording in the program has to be made here too.
std::string left_as_it_was(const char* file, const std::string& reason)
{
    return std::string("tracks: \"") + file + "\" left as it was: " + reason;
}

// The most the process has held in memory so far (VmHWM), in megabytes.
long peak_memory_megabytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            // The number is in kB. stol() skips the blanks after the six characters of the label
            // and stops at the unit, so "VmHWM:   204800 kB" gives 200.
            return std::stol(line.substr(6)) / 1024;
        }
    }
    // Reached when the process is gone or has no such line; the first reading is checked to be
    // above 0 for that reason.
    return -1;
}

// Expected for a link to a FIFO as well: the reason speaks of what the link leads to.
const std::string fifo_reason = "it is a FIFO (named pipe), not a regular file";

} // namespace

TEST(Rehearsing, FromStartsTheClockTracksAndLightsThere)
{
    Rehearsal show("from", {"--from", "45"});
    show.wait_until_playing();
    // A failed ASSERT in a helper leaves only the helper. This ends the test as well, before
    // front() is called on what may be an empty list.
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<double> times = frame_times(show.watch);
    EXPECT_GE(times.front(), 45.0);
    EXPECT_LT(times.front(), 100.0) << "started near its --from, not the next stretch of lights";
    const auto datagrams = show.receiver.received();
    ASSERT_FALSE(datagrams.empty());
    // The colour tells the stretch of the production: the front lights are at 0.5 at the start,
    // 1.0 at 45 s and 2.5 once past 100 s. A clock that began at 0 and then jumped would send 0.5
    // first.
    EXPECT_EQ(first_front_colour(datagrams.front()), light_colour(1.0f)) << "the first datagram is not of 45 s";
    show.end_with_escape();
}

TEST(Rehearsing, FromNearTheEndStillEndsAfter122Seconds)
{
    Rehearsal show("from-end", {"--from", "119"});
    // No key or signal is sent: from 119 s about three seconds are left, and the program has to
    // end on its own.
    show.watch.pump_until([&] { return show.run->has_exited(); }, 120s);
    const std::optional<int> status = show.run->wait_for_exit(1s);
    pass_output_on(*show.run);
    ASSERT_TRUE(status.has_value()) << "did not end by itself";
    EXPECT_EQ(*status, 0);
    // The last frames may still be on their way from the display when the process is gone, so they
    // are taken in before times.back() is judged.
    show.watch.pump(200ms);
    const std::vector<double> times = frame_times(show.watch);
    ASSERT_FALSE(times.empty());
    EXPECT_GE(times.front(), 119.0);
    EXPECT_GT(times.back(), 122.0);
}

TEST(Rehearsing, SpacePausesKeysSeekAndSpaceResumes)
{
    Rehearsal show("keys", {"--rehearse", "--from", "10"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());

    press_key(show.watch, "space");
    // Frames drawn before the pause was seen may still be on their way: wait
    // until two frames in a row show one time.
    show.watch.pump_until(
        [&] {
            const std::vector<double> times = frame_times(show.watch);
            // Reading the last two times needs two frames, which the ten of wait_until_playing()
            // provide.
            return times[times.size() - 1] == times[times.size() - 2] || show.run->has_exited();
        },
        60s);
    const std::vector<double> held = show.frames_after(5);
    ASSERT_GE(held.size(), 5u); // a pump may bring several frames at once
    for (const double time : held) {
        EXPECT_EQ(time, held.front()) << "the clock moved while paused";
    }
    const size_t datagramsPaused = show.receiver.count();
    show.frames_after(3);
    EXPECT_GT(show.receiver.count(), datagramsPaused) << "the lights stopped while paused";

    // While paused each seek shows at once as the held time.
    const struct {
        // X key names: Prior is Page Up and Next is Page Down.
        const char* key;
        double change;
    } seeks[] = {{"Right", 5.0}, {"Prior", 30.0}, {"Left", -5.0}, {"Next", -30.0}};
    // The changes add up to zero and stay inside the production: a pause at 12 s leads to 17, 47,
    // 42 and back to 12 s, so no seek runs into either end.
    double expected = held.front();
    for (const auto& seek : seeks) {
        SCOPED_TRACE(seek.key);
        press_key(show.watch, seek.key);
        // Carried on from the held time and not from the last frame, so a seek that lands wrong is
        // not hidden by the next one.
        expected += seek.change;
        show.watch.pump_until(
            [&] { return std::abs(frame_times(show.watch).back() - expected) < 1e-5 || show.run->has_exited(); }, 60s);
        EXPECT_NEAR(frame_times(show.watch).back(), expected, 1e-5);
        const std::vector<double> after = show.frames_after(3);
        ASSERT_FALSE(after.empty());
        EXPECT_NEAR(after.back(), expected, 1e-5) << "the held time did not stay at the seek";
    }
    // The clock is back at the held time, which is at least 10 s. One step of 5 s and three of 30
    // s add 95 s, so it lands at 105 s or later, in the stretch where the front lights are at 2.5.
    press_key(show.watch, "Right");
    press_key(show.watch, "Prior");
    press_key(show.watch, "Prior");
    press_key(show.watch, "Prior");
    show.watch.pump_until([&] { return frame_times(show.watch).back() >= 100.0 || show.run->has_exited(); }, 60s);
    // The datagram for the new time may arrive after its frame; two more frames leave time for it
    // before the last one is read.
    show.frames_after(2);
    EXPECT_GE(frame_times(show.watch).back(), 100.0);
    EXPECT_EQ(first_front_colour(show.receiver.received().back()), light_colour(2.5f)) << "lights not at the new time";

    press_key(show.watch, "Home");
    // Compared exactly, because Home sets the time to 0 instead of adding to it, and the pause
    // holds it there.
    show.watch.pump_until([&] { return frame_times(show.watch).back() == 0.0 || show.run->has_exited(); }, 60s);
    EXPECT_EQ(show.frames_after(2).back(), 0.0);
    EXPECT_EQ(first_front_colour(show.receiver.received().back()), light_colour(0.5f));

    press_key(show.watch, "space");
    // Frames drawn before the key was seen may still show 0, so three are let pass before the
    // clock is judged by the next ten.
    show.frames_after(3);
    const std::vector<double> resumed = show.frames_after(10);
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_GT(resumed.back(), resumed.front()) << "the clock did not move on after resuming";
    show.end_with_escape();
}

TEST(Rehearsing, RewrittenTrackFilePlaysAndAHalfWrittenOneChangesNothing)
{
    Rehearsal show("reload", {"--rehearse"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path track = show.folder.path() / "sync_LightFront.track";
    // In these first seconds the production's own track gives 0.5. The files written below carry
    // 2.5, so the colour shows which track is playing.
    EXPECT_EQ(show.last_front(), light_colour(0.5f));

    // Written in place and caught with its count promising more keys than follow.
    write_bytes(track, TrackFileBytes{}.i32(2).key(0, 2.5f, 0).bytes);
    // A track file is a count of 4 bytes and then 9 bytes a key: two keys need 4 + 2 * 9 = 22, and
    // the one written makes 4 + 9 = 13.
    show.wait_for_line(left_as_it_was("sync_LightFront.track", "its key count 2 needs 22 bytes; it holds 13"));
    ASSERT_FALSE(HasFatalFailure());
    show.frames_after(5);
    EXPECT_EQ(show.last_front(), light_colour(0.5f)) << "half a file was played";

    // A complete file after the refused one has to be taken up, so a refusal must not end the
    // watch on that file.
    ASSERT_TRUE(write_track_file(track.string(), {{0, 2.5f, 0}}));
    show.watch.pump_until([&] { return show.last_front() == light_colour(2.5f) || show.run->has_exited(); }, 30s);
    EXPECT_EQ(show.last_front(), light_colour(2.5f)) << "the rewritten track was not played";
    EXPECT_NE(show.run->output().find("Tracks read again: 1 changed file"), std::string::npos);
    show.end_with_escape();
}

// Neither a FIFO nor a link to one is ever opened: frames and lights go on,
// each file is named once, and a stop request ends the run as ever.
TEST(Rehearsing, TrackFilesReplacedByFifosArePassedByAndAStopSignalEndsTheRun)
{
    Rehearsal show("fifo", {"--rehearse"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path front = show.folder.path() / "sync_LightFront.track";
    // mkfifo() fails if the name is taken, so the track has to go first.
    fs::remove(front);
    // Nothing writes to this FIFO, so a plain open for reading would block until a writer came,
    // and whatever waited on it would stand still.
    ASSERT_EQ(mkfifo(front.c_str(), 0600), 0);
    const std::string front_line = left_as_it_was("sync_LightFront.track", fifo_reason);
    show.wait_for_line(front_line);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_EQ(mkfifo((show.folder.path() / "pipe").c_str(), 0600), 0);
    // The target is relative and is resolved from the link's own folder, so it leads to the pipe
    // made above. create_symlink() throws if the name exists, so the production laid out here must
    // have no such track file.
    fs::create_symlink("pipe", show.folder.path() / "sync_LightBack.track");
    const std::string back_line = left_as_it_was("sync_LightBack.track", fifo_reason);
    show.wait_for_line(back_line);
    ASSERT_FALSE(HasFatalFailure());

    const size_t datagrams = show.receiver.count();
    EXPECT_GE(show.frames_after(10).size(), 10u) << "the frames stopped";
    EXPECT_GT(show.receiver.count(), datagrams) << "the lights stopped";
    EXPECT_EQ(show.last_front(), light_colour(0.5f)) << "the front lights left their track";
    // Makes the program go through the files once more, so that the counts at the end would show a
    // line said at every look.
    show.wait_for_another_look();
    ASSERT_FALSE(HasFatalFailure());

    show.run->send_signal(SIGTERM);
    const std::optional<int> status = show.run->wait_for_exit(30s);
    const std::string output = pass_output_on(*show.run);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM: " << show.run->ending();
    // Status 0 means that the program took the signal as a request and ended by its own path;
    // death by SIGTERM would not give it.
    EXPECT_EQ(*status, 0);
    EXPECT_NE(output.find("Stop requested (SIGTERM); ending the run"), std::string::npos) << output;
    EXPECT_EQ(Rehearsal::count_of(output, front_line), 1u) << output;
    EXPECT_EQ(Rehearsal::count_of(output, back_line), 1u) << output;
}

// A file of 2^31 - 1 keys by its size, which takes no room on the disk: its
// count is refused before anything is read or reserved.
TEST(Rehearsing, TrackFileDeclaringTwoBillionKeysIsRefusedAndMemoryStaysSmall)
{
    // Under AddressSanitizer freed memory is held back to catch late uses
    // (256 MB by default), and the peak would count what the driver frees
    // frame after frame: held to 16 MB here, so the peak is the program's.
    struct HeldBack {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string before = options ? options : "";
        HeldBack()
        {
            if (options) {
                setenv("ASAN_OPTIONS", (before + ":quarantine_size_mb=16").c_str(), 1);
            }
        }
        ~HeldBack()
        {
            if (options) {
                setenv("ASAN_OPTIONS", before.c_str(), 1);
            }
        }
    } const heldBack;
    Rehearsal show("two-billion", {"--rehearse"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    const long peak_before = peak_memory_megabytes(show.run->pid());
    ASSERT_GT(peak_before, 0);
    replace_whole(show.folder.path() / "sync_LightFront.track", TrackFileBytes{}.i32(INT32_MAX).bytes,
                  {.size = 4 + 9 * uint64_t(INT32_MAX)});
    const std::string line =
        left_as_it_was("sync_LightFront.track", "its key count 2147483647 is above the 1000000 keys a track may hold");
    show.wait_for_line(line);
    ASSERT_FALSE(HasFatalFailure());

    const size_t datagrams = show.receiver.count();
    EXPECT_GE(show.frames_after(10).size(), 10u) << "the frames stopped";
    EXPECT_GT(show.receiver.count(), datagrams) << "the lights stopped";
    show.wait_for_another_look();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(show.last_front(), light_colour(0.5f));
    const long peak_after = peak_memory_megabytes(show.run->pid());
    EXPECT_LT(peak_after, peak_before + 100) << "memory grew from " << peak_before << " MB";
    EXPECT_EQ(Rehearsal::count_of(show.run->output(), line), 1u);
    show.end_with_escape();
}

// A negative count is refused as the track dumper refuses it, and the lights
// keep the track they had; another problem is said again.
TEST(Rehearsing, NegativeKeyCountKeepsTheLightsOnTheirTrack)
{
    Rehearsal show("negative", {"--rehearse"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    const fs::path front = show.folder.path() / "sync_LightFront.track";
    // The key behind the count carries 2.5, so the lights would change colour if the file were
    // played in spite of its count.
    const std::vector<unsigned char> negative = TrackFileBytes{}.i32(-1).key(0, 2.5f, 0).bytes;
    replace_whole(front, negative);
    const std::string line = left_as_it_was("sync_LightFront.track", "its key count is -1, which is negative");
    show.wait_for_line(line);
    show.wait_for_another_look();
    ASSERT_FALSE(HasFatalFailure());
    show.frames_after(5);
    EXPECT_EQ(show.last_front(), light_colour(0.5f)) << "the lights left their track";
    EXPECT_EQ(Rehearsal::count_of(show.run->output(), line), 1u) << "said more than once";

    // The same file with another fault: a program that fell silent about a file after its first
    // line would fail the wait below.
    const std::vector<unsigned char> short_file = TrackFileBytes{}.i32(2).key(0, 2.5f, 0).bytes;
    replace_whole(front, short_file);
    show.wait_for_line(left_as_it_was("sync_LightFront.track", "its key count 2 needs 22 bytes; it holds 13"));
    ASSERT_FALSE(HasFatalFailure());
    show.frames_after(5);
    EXPECT_EQ(show.last_front(), light_colour(0.5f)) << "the lights left their track";
    show.end_with_escape();
}

TEST(Rehearsing, LoopComesBackToTheStart)
{
    Rehearsal show("loop", {"--loop", "--from", "120"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    // The order counts: a frame past 122 s has to come first and one below 5 s after it. An early
    // time alone could also mean that --from was ignored.
    const auto came_back = [&] {
        const std::vector<double> times = frame_times(show.watch);
        bool pastEnd = false;
        for (const double time : times) {
            pastEnd |= time > 122.0;
            if (pastEnd && time < 5.0) {
                return true;
            }
        }
        return false;
    };
    show.watch.pump_until([&] { return came_back() || show.run->has_exited(); }, 60s);
    EXPECT_TRUE(came_back()) << "no frame from the start after the end";
    // An exit would end the wait above as well, so the program is checked to be still running
    // before more frames are asked of it.
    ASSERT_FALSE(show.run->has_exited()) << pass_output_on(*show.run);
    show.frames_after(5);
    EXPECT_EQ(first_front_colour(show.receiver.received().back()), light_colour(0.5f)) << "lights not from the start";
    show.end_with_escape();
}

struct CommandCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and of the folder's name.
    const char* name;
    std::vector<std::string> arguments;
    int status;
    // Looked for anywhere in the output, so a part of the line is enough.
    const char* said;
};

class CommandLineOfTheProgram : public testing::TestWithParam<CommandCase> {};

// Answered before anything is read or opened: in an empty folder, with no
// window made.
TEST_P(CommandLineOfTheProgram, AnswersWithItsLineAndStatus)
{
    XDisplayWatch watch;
    const TempDirectory folder(std::string("e2e-") + GetParam().name, {.keepAfterFailure = true});
    ProgramRun run({ZARMUN_PROGRAM, folder.path(), false, {}, GetParam().arguments});
    const std::optional<int> status = run.wait_for_exit(30s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, GetParam().status);
    EXPECT_NE(output.find(GetParam().said), std::string::npos) << output;
    // News of a window may arrive after the process has ended; this leaves time for it, so that a
    // count of 0 means something.
    watch.pump(100ms);
    EXPECT_EQ(watch.windows_created(), 0);
}

// For the refused command lines the text includes the argument at fault, so the answer has to name
// it. 130 is a valid number and fails only by its range, while "soon" is no number at all.
const CommandCase command_cases[] = {
    {"Help", {"--help"}, 0, "--rehearse"},
    {"Version", {"--version"}, 0, "zarmun "},
    {"FromBeyondTheEnd", {"--from", "130"}, usage_status, "--from 130 is outside the production (0 to 122 s)"},
    {"FromNotANumber", {"--rehearse", "--from", "soon"}, usage_status, "soon"},
    {"UnknownOption", {"--fast"}, usage_status, "--fast"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineOfTheProgram, testing::ValuesIn(command_cases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });
