// What a venue does to a running show, done to the real program under a
// virtual display: its window resized or destroyed by another program, and
// the display itself going away.
#include "tests/support/lights_receiver.h"
#include "tests/support/own_x_server.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The status of a run that lost its window or display (README).
constexpr int status_window_lost = 3;
constexpr size_t datagrams_before_acting = 20;

struct Playing {
    LightsReceiver receiver;
    FixtureOptions options = scene_options(receiver.port());
    TempDirectory folder;

    explicit Playing(const std::string& name) : folder("e2e-" + name, {.keepAfterFailure = true})
    {
        lay_out_production(folder.path(), options);
    }
};

// Playing, with frames drawn and datagrams sent, on the test's display.
void wait_until_playing(XDisplayWatch& watch, Playing& show, ProgramRun& run)
{
    watch.pump_until([&] { return show.receiver.count() >= datagrams_before_acting || run.has_exited(); }, 120s);
    ASSERT_GE(show.receiver.count(), datagrams_before_acting) << pass_output_on(run);
    ASSERT_FALSE(run.has_exited()) << pass_output_on(run);
}

// The run ended with the window-lost status and said so in one line; the
// rig was left with the show's colours, not blacked out.
void expect_lost_ending(ProgramRun& run, const LightsReceiver& receiver, const char* line)
{
    const std::optional<int> status = run.wait_for_exit(30s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "still running (or killed by a signal)";
    EXPECT_EQ(*status, status_window_lost);
    EXPECT_NE(output.find(line), std::string::npos) << output;
    const std::string ending = "the run ends here";
    EXPECT_EQ(output.find(ending), output.rfind(ending)) << "more than one ending line:\n" << output;
    std::this_thread::sleep_for(200ms);
    expect_lights_colours(receiver.received());
}

} // namespace

TEST(VenueEvents, ResizedWindowPlaysOnAtEachNewSizeAndEndsOnEscape)
{
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    Playing show("resized");
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun run({ZARMUN_PROGRAM, show.folder.path()});
    wait_until_playing(watch, show, run);
    ASSERT_FALSE(HasFatalFailure());

    // Narrower and taller, then wide and low: the picture must follow each
    // size, with the camera's aspect, not stay at the first one.
    const struct {
        int width;
        int height;
    } sizes[] = {{480, 400}, {800, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string window = std::to_string(watch.production_window());
        ASSERT_TRUE(xdotool("windowsize --sync " + window + " " + std::to_string(size.width) + " " +
                            std::to_string(size.height)));
        // Titles set before the resize may still be queued: counted as later
        // frames, they would end the wait before a frame of the new size.
        watch.catch_up();
        const size_t framesBefore = frame_times(watch).size();
        watch.pump_until([&] { return frame_times(watch).size() >= framesBefore + 15 || run.has_exited(); }, 120s);
        ASSERT_FALSE(run.has_exited()) << pass_output_on(run);
        expect_scene_on_screen(watch, size.width, size.height);
    }
    expect_clock_advances(frame_times(watch));

    press_escape(watch);
    const std::optional<int> status = run.wait_for_exit(30s);
    pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "still running (or killed) after Escape";
    EXPECT_EQ(*status, 0);
    std::this_thread::sleep_for(200ms);
    watch.pump(100ms);
    expect_one_datagram_per_frame(show.receiver, watch);
}

TEST(VenueEvents, WindowDestroyedByAnotherProgramEndsWithOneLine)
{
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    Playing show("window-destroyed");
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun run({ZARMUN_PROGRAM, show.folder.path()});
    wait_until_playing(watch, show, run);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(xdotool("windowclose " + std::to_string(watch.production_window())));
    expect_lost_ending(run, show.receiver, "The window was closed by another program; the run ends here");
}

TEST(VenueEvents, DisplayStoppedMidRunEndsWithOneLine)
{
    OwnXServer display;
    ASSERT_TRUE(display.running());
    Playing show("display-stopped");
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun run({ZARMUN_PROGRAM, show.folder.path(), false, display.display()});
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (show.receiver.count() < datagrams_before_acting && !run.has_exited() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(show.receiver.count(), datagrams_before_acting) << pass_output_on(run);

    display.stop();
    expect_lost_ending(run, show.receiver, "The connection to the display was lost; the run ends here");
}
