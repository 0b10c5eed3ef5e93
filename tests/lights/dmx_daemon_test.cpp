// The real program's DMX output to a real lighting daemon (olad), each test
// in a network namespace of its own (tests/support/in_own_network.sh) where
// the daemon's network plugins find no interface; the display, outside, is
// reached through its socket file. A client of the daemon stands in for the
// rig and receives what reaches the universes; the lights datagrams go to a
// local receiver. The scene's light tracks are constant, so every frame
// carries the same colours and the two outputs compare exactly.
#include "app/settings/dmx_settings.h"
#include "app/settings/settings_file.h"
#include "lights/dmx_output.h"
#include "tests/support/lighting_daemon.h"
#include "tests/support/lighting_daemon_client.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/own_network.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits are generous: the machine may be loaded, and none of them is a
// measure of anything.
constexpr auto daemon_start_within = 60s;
constexpr auto daemon_answer_within = 30s;
constexpr auto long_wait = 120s;
// Once a run was asked to end, it ends this soon even with the daemon frozen.
constexpr auto prompt_end = 20s;

// DMX frames per universe, and datagrams, seen before a test acts.
constexpr size_t dmx_frames_to_see = 10;
constexpr size_t datagrams_to_see = 20;
// Datagrams that must arrive while the daemon is frozen, and the least time
// it stays so.
constexpr size_t datagrams_while_frozen = 100;
constexpr auto frozen_for_at_least = 5s;

// All 24 lights in a row from channel 10 of universe 1; the back group on
// universe 2 from channel 100 with a white channel each; light 14 (the right
// group's first) on universe 2 at channel 300 behind a master dimmer. The
// back group and light 14 leave holes in universe 1's row.
const char* const dmx_table = R"(
[dmx]
address = 10

[dmx.group.back]
universe = 2
address = 100
footprint = "rgbw"

[dmx.light.14]
universe = 2
address = 300
footprint = "dimmer-rgb"
)";

const std::vector<uint32_t> universes = {1, 2};

const std::string streaming_line = "DMX: streaming universes 1, 2 to olad on port 9010";
const std::string absent_line =
    "DMX: olad on port 9010 does not answer; the DMX output is off and tries again every second";
const std::string lost_line =
    "DMX: the connection to olad on port 9010 was lost; the DMX output is off and tries again every second";
const std::string back_line = "DMX: the output is back on: olad on port 9010 answers";
const std::string no_second_universe =
    "olad on port 9010 has no universe 2 (no output port is patched to it), so its lights would reach no rig";

// The colours a lights datagram carries, in its entry order.
StageColours colours_of(const std::vector<uint8_t>& datagram)
{
    StageColours colours{};
    for (size_t entry = 0; entry < colours.size(); ++entry) {
        const size_t red = lights_layout::entry_offset(entry) + lights_layout::red_in_entry;
        colours[entry] = {datagram.at(red), datagram.at(red + 1), datagram.at(red + 2)};
    }
    return colours;
}

class DmxDaemon : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> why = LightingDaemon::unavailable())
            GTEST_SKIP() << *why;
        ASSERT_TRUE(in_own_network_namespace()) << not_in_own_network;
        ASSERT_TRUE(run_ip("link set lo up"));
        ASSERT_GT(receiver.port(), 0);
        ASSERT_TRUE(watch.connected());
        FixtureOptions options = scene_options(receiver.port());
        options.musicSeconds = 90; // longer than any test's show
        write_production_files(folder.path(), options);
        ASSERT_FALSE(HasFatalFailure());
        write_text_file(folder.file("config.toml"), config_text(options) + dmx_table);
        const std::string config = folder.file("config.toml").string();
        const std::optional<DmxPatch> read = read_dmx_settings(read_settings_document(config), config);
        ASSERT_TRUE(read.has_value());
        patch = *read;
        ASSERT_EQ(patched_universes(patch), universes);
    }

    // olad started and answering, its Dummy device on universe 1 as a rig's
    // interface would be, and the stand-in rig listening to both universes.
    void start_daemon()
    {
        const std::optional<std::string> problem = daemon.start(daemon_start_within);
        ASSERT_FALSE(problem.has_value()) << *problem;
        rig = std::make_unique<LightingDaemonClient>();
        ASSERT_TRUE(rig->connected()) << "olad answered, then refused the rig's connection";
        const std::optional<std::string> patched = rig->patch_dummy_device_to(1, daemon_answer_within);
        ASSERT_FALSE(patched.has_value()) << *patched;
        const std::optional<std::string> listening = rig->listen_to(universes, daemon_answer_within);
        ASSERT_FALSE(listening.has_value()) << *listening;
    }

    // olad started and answering, its Dummy device on universe 1 only; no
    // client registers for a universe, so olad has universe 1 alone.
    void start_daemon_with_universe_one()
    {
        const std::optional<std::string> problem = daemon.start(daemon_start_within);
        ASSERT_FALSE(problem.has_value()) << *problem;
        LightingDaemonClient crew;
        ASSERT_TRUE(crew.connected()) << "olad answered, then refused the crew's connection";
        const std::optional<std::string> patched = crew.patch_dummy_device_to(1, daemon_answer_within);
        ASSERT_FALSE(patched.has_value()) << *patched;
    }

    void start_show()
    {
        run.emplace(ProgramRun::Options{.program = ZARMUN_PROGRAM, .workingFolder = folder.path()});
        ASSERT_TRUE(run->started());
    }

    // Pumps the display's events until `ready`, or the program ended, or the
    // time is up; true when ready.
    template <typename Ready>
    bool wait_for(Ready ready, std::chrono::milliseconds timeout = long_wait)
    {
        return watch.pump_until([&] { return ready() || run->has_exited(); }, timeout) && ready();
    }

    // The rig has received `count` frames more than `before` on each universe.
    bool dmx_arrived(size_t count, const std::vector<size_t>& before = {0, 0}) const
    {
        for (size_t index = 0; index < universes.size(); ++index)
            if (rig->frames(universes[index]) < before[index] + count)
                return false;
        return true;
    }

    std::vector<size_t> dmx_frames_so_far() const
    {
        std::vector<size_t> counts;
        for (const uint32_t universe : universes)
            counts.push_back(rig->frames(universe));
        return counts;
    }

    bool output_has(const std::string& line) const { return run->output().find(line + "\n") != std::string::npos; }

    // Every datagram carried the same colours, and the rig's universes hold
    // those colours at the patched channels and zero on every other.
    void expect_rig_shows_the_datagrams_colours()
    {
        const std::vector<LightsReceiver::Datagram> datagrams = receiver.received();
        ASSERT_FALSE(datagrams.empty());
        const StageColours colours = colours_of(datagrams.back().bytes);
        for (const LightsReceiver::Datagram& datagram : datagrams)
            ASSERT_EQ(colours_of(datagram.bytes), colours) << "the scene's colours are meant to be steady";
        std::vector<DmxUniverseFrame> expected = blank_universe_frames(patch);
        write_dmx_channels(patch, colours, expected);
        for (const DmxUniverseFrame& frame : expected)
            EXPECT_EQ(rig->newest(frame.universe), frame.channels) << "universe " << frame.universe;
        // Light 0, the front group's first, at value 1: white at 200, from
        // channel 10; the channels before it and the place light 14 left
        // in the row (channels 67 to 69) carry nothing.
        const DmxChannels first = rig->newest(1);
        EXPECT_EQ(first[9], 200);
        EXPECT_EQ(first[10], 200);
        EXPECT_EQ(first[0], 0);
        EXPECT_EQ(first[8], 0);
        EXPECT_EQ(first[66], 0);
        // The back group at value 3, (186, 147, 104): 82, 43, 0 and 104 on
        // the white channel from channel 100; light 14 at value 2.5,
        // (93, 73, 52), behind a dimmer at 93 on channel 300.
        const DmxChannels second = rig->newest(2);
        EXPECT_EQ(second[99], 82);
        EXPECT_EQ(second[102], 104);
        EXPECT_EQ(second[299], 93);
        EXPECT_EQ(second[300], 255);
    }

    LightsReceiver receiver{LightsReceiver::Address::every};
    XDisplayWatch watch;
    TempDirectory folder{"e2e-dmx-daemon", {.keepAfterFailure = true}};
    DmxPatch patch;
    LightingDaemon daemon;
    std::unique_ptr<LightingDaemonClient> rig;
    std::optional<ProgramRun> run;
};

TEST_F(DmxDaemon, ChannelsCarryTheDatagramsColoursAtThePatchedAddresses)
{
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    start_show();
    const bool flowing =
        wait_for([&] { return receiver.count() >= datagrams_to_see && dmx_arrived(dmx_frames_to_see); });
    EXPECT_TRUE(flowing) << "no DMX or datagrams; the program " << run->ending();
    const std::string output = end_with_escape(watch, *run);
    expect_rig_shows_the_datagrams_colours();
    EXPECT_EQ(lines_starting(output, "DMX: "), std::vector<std::string>{streaming_line}) << output;
}

TEST_F(DmxDaemon, AbsentAtTheStartThenStarted)
{
    start_show();
    const bool said = wait_for([&] { return receiver.count() >= datagrams_to_see && output_has(absent_line); });
    ASSERT_TRUE(said) << "no datagrams, or no line about the absent daemon: " << pass_output_on(*run);
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    // The show went on playing all along, and DMX arrives once olad answers.
    const size_t datagramsOnStart = receiver.count();
    const bool flowing = wait_for(
        [&] { return receiver.count() >= datagramsOnStart + datagrams_to_see && dmx_arrived(dmx_frames_to_see); });
    EXPECT_TRUE(flowing) << "no DMX or datagrams after olad started; the program " << run->ending();
    const std::string output = end_with_escape(watch, *run);
    expect_rig_shows_the_datagrams_colours();
    EXPECT_EQ(lines_starting(output, "DMX: "), (std::vector<std::string>{absent_line, back_line})) << output;
}

TEST_F(DmxDaemon, KilledMidRunThenStartedAgain)
{
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    start_show();
    ASSERT_TRUE(wait_for([&] { return dmx_arrived(dmx_frames_to_see); })) << pass_output_on(*run);
    daemon.kill();
    rig.reset();
    const size_t datagramsOnKill = receiver.count();
    const bool said =
        wait_for([&] { return receiver.count() >= datagramsOnKill + datagrams_to_see && output_has(lost_line); });
    ASSERT_TRUE(said) << "no datagrams, or no line about the lost daemon: " << pass_output_on(*run);
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    // A fresh daemon and rig: every frame counted now was sent to the new one.
    const size_t datagramsOnStart = receiver.count();
    const bool flowing = wait_for(
        [&] { return receiver.count() >= datagramsOnStart + datagrams_to_see && dmx_arrived(dmx_frames_to_see); });
    EXPECT_TRUE(flowing) << "no DMX or datagrams after olad came back; the program " << run->ending();
    const std::string output = end_with_escape(watch, *run);
    expect_rig_shows_the_datagrams_colours();
    EXPECT_EQ(lines_starting(output, "DMX: "), (std::vector<std::string>{streaming_line, lost_line, back_line}))
        << output;
}

TEST_F(DmxDaemon, FrozenDaemonHoldsNeitherTheFramesNorTheEnd)
{
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    start_show();
    ASSERT_TRUE(wait_for([&] { return dmx_arrived(dmx_frames_to_see); })) << pass_output_on(*run);

    // Frozen for a while: the frames, and their datagrams, go on.
    daemon.pause();
    const auto frozenAt = std::chrono::steady_clock::now();
    const size_t datagramsOnFreeze = receiver.count();
    const bool played = wait_for([&] {
        return receiver.count() >= datagramsOnFreeze + datagrams_while_frozen &&
               std::chrono::steady_clock::now() - frozenAt >= frozen_for_at_least;
    });
    EXPECT_TRUE(played) << "the show stopped while olad was frozen: " << receiver.count() - datagramsOnFreeze
                        << " datagrams; the program " << run->ending();
    daemon.resume();
    // The rig, frozen with the daemon, takes what was held back, and then
    // more: DMX flows again. A stall long enough to fill the connection is
    // said as a loss; then the output comes back on by itself.
    const std::vector<size_t> onResume = dmx_frames_so_far();
    const auto said_on = [&] { return lines_starting(run->output(), "DMX: ").size() % 2 == 1; };
    ASSERT_TRUE(wait_for([&] { return dmx_arrived(dmx_frames_to_see, onResume) && said_on(); }))
        << pass_output_on(*run);
    const std::vector<size_t> afterBacklog = dmx_frames_so_far();
    ASSERT_TRUE(wait_for([&] { return dmx_arrived(dmx_frames_to_see, afterBacklog); })) << pass_output_on(*run);
    expect_rig_shows_the_datagrams_colours();
    // Either the connection held, or its loss was said and then its return.
    const std::vector<std::string> saidBeforeTheEnd = lines_starting(run->output(), "DMX: ");
    ASSERT_FALSE(saidBeforeTheEnd.empty());
    EXPECT_EQ(saidBeforeTheEnd[0], streaming_line);
    for (size_t line = 1; line < saidBeforeTheEnd.size(); ++line)
        EXPECT_EQ(saidBeforeTheEnd[line], line % 2 == 1 ? lost_line : back_line) << line;

    // Ended while the daemon is frozen: nothing holds the end.
    daemon.pause();
    const size_t datagramsOnSecondFreeze = receiver.count();
    EXPECT_TRUE(wait_for([&] { return receiver.count() >= datagramsOnSecondFreeze + datagrams_to_see; }));
    press_escape(watch);
    const std::optional<int> status = run->wait_for_exit(prompt_end);
    pass_output_on(*run);
    EXPECT_TRUE(status.has_value()) << "still running " << prompt_end.count() << " s after Escape, olad frozen";
    EXPECT_EQ(status.value_or(-1), 0);
    daemon.resume();
}

// The pre-show check's question: olad answers, and has a universe only once
// an output port is patched to it.
TEST_F(DmxDaemon, ProblemNamesEachUniverseTheDaemonLacks)
{
    start_daemon_with_universe_one();
    ASSERT_FALSE(HasFatalFailure());
    // Every light on universe 1 (where the channels fall does not matter here).
    DmxPatch onFirst = patch;
    for (DmxFixture& fixture : onFirst.fixtures)
        fixture.universe = 1;
    ASSERT_EQ(patched_universes(onFirst), std::vector<uint32_t>{1});
    EXPECT_EQ(dmx_daemon_problem(onFirst), "");
    EXPECT_EQ(dmx_daemon_problem(patch), no_second_universe);
    // Universe 1's lights moved to universe 3: both missing, named in order.
    DmxPatch onSecondAndThird = patch;
    for (DmxFixture& fixture : onSecondAndThird.fixtures)
        if (fixture.universe == 1)
            fixture.universe = 3;
    EXPECT_EQ(dmx_daemon_problem(onSecondAndThird), "olad on port 9010 has no universes 2, 3 (no output port is "
                                                    "patched to them), so their lights would reach no rig");
    // Asking left nothing behind: olad still has universe 1 alone.
    EXPECT_EQ(dmx_daemon_problem(onFirst), "");
    EXPECT_EQ(dmx_daemon_problem(patch), no_second_universe);
}

// The real program's --check says the same in its DMX line.
TEST_F(DmxDaemon, CheckFailsForAUniverseTheDaemonLacks)
{
    start_daemon_with_universe_one();
    ASSERT_FALSE(HasFatalFailure());
    run.emplace(
        ProgramRun::Options{.program = ZARMUN_PROGRAM, .workingFolder = folder.path(), .arguments = {"--check"}});
    ASSERT_TRUE(run->started());
    const std::optional<int> status = run->wait_for_exit(long_wait);
    ASSERT_TRUE(status.has_value()) << "--check still running after " << long_wait.count() << " s";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(lines_starting(run->output(), "DMX: "), std::vector<std::string>{"DMX: FAILED, " + no_second_universe})
        << run->output();
}

// A DMX line takes so many frames a second: the output sends no more than
// its refresh rate, whatever the frame rate (a loaded machine only sends
// fewer), and the rig still holds the lit look after a clean end.
TEST_F(DmxDaemon, RefreshRateCapsTheFramesSentAndTheEndKeepsTheLook)
{
    constexpr int rate = 4;
    std::string table = dmx_table;
    table.replace(table.find("address = 10\n"), 13, "address = 10\nrefresh_rate = " + std::to_string(rate) + "\n");
    write_text_file(folder.file("config.toml"), config_text(scene_options(receiver.port())) + table);
    start_daemon();
    ASSERT_FALSE(HasFatalFailure());
    start_show();
    ASSERT_TRUE(wait_for([&] { return dmx_arrived(2); })) << pass_output_on(*run);

    const auto from = std::chrono::steady_clock::now();
    const size_t framesBefore = rig->frames(1);
    const size_t datagramsBefore = receiver.count();
    watch.pump(3s);
    const size_t frames = rig->frames(1) - framesBefore;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    // Two frames of slack for any the daemon passed on late.
    EXPECT_LE(frames, static_cast<size_t>(rate * seconds) + 2)
        << "in " << seconds << " s, with " << receiver.count() - datagramsBefore << " frames drawn";
    EXPECT_GE(frames, 1u);

    end_with_escape(watch, *run);
    expect_rig_shows_the_datagrams_colours();
}

} // namespace
