// The real program's lights in a network namespace of the test's own
// (tests/support/in_own_network.sh starts the test there, with only a
// loopback interface, down; the display, outside, is reached through its
// socket file): the network taken away at the start of a show and given
// back, and the lights sent to broadcast addresses. Nothing leaves the
// namespace.
#include "tests/support/lights_receiver.h"
#include "tests/support/own_network.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Frames drawn, and datagrams received, before the test acts: the program is
// well into its show by then.
constexpr size_t frames_before_acting = 20;
constexpr size_t datagrams_to_see = 20;

// Once the run has ended, waits until every frame it drew is counted on both
// sides: its window's destruction comes after all its title changes (the
// display server handles one program's requests in order), and the datagrams
// of its frames are all waiting at the receiver (a loopback send delivers
// before it returns) until the receiver has read them. `unreceived` datagrams
// failed and never arrive; at most one title change, the window's first, is
// no frame's.
void see_every_frame(XDisplayWatch& watch, const LightsReceiver& receiver, size_t unreceived)
{
    watch.pump_until([&] { return watch.production_window_destroyed(); }, 30s);
    EXPECT_TRUE(watch.production_window_destroyed()) << "the window outlived the program";
    const size_t titles = watch.title_changes().size();
    watch.pump_until([&] { return unreceived + receiver.count() + 1 >= titles; }, 30s);
}

} // namespace

TEST(NetworkOutage, LightsComeBackWithTheNetworkAndEachChangeIsSaidOnce)
{
    ASSERT_TRUE(in_own_network_namespace()) << not_in_own_network;
    ASSERT_FALSE(loopback_is_up()) << "the loopback interface must be down at the start";
    LightsReceiver receiver(LightsReceiver::Address::every);
    ASSERT_GT(receiver.port(), 0);
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    const FixtureOptions options = scene_options(receiver.port());
    const TempDirectory folder("e2e-network-outage", {.keepAfterFailure = true});
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run({ZARMUN_PROGRAM, folder.path()});
    ASSERT_TRUE(run.started());
    // Each frame sends (and fails) before it is drawn and its title is set.
    watch.pump_until([&] { return watch.title_changes().size() >= frames_before_acting || run.has_exited(); }, 120s);
    ASSERT_FALSE(run.has_exited()) << pass_output_on(run);
    const size_t framesWhileDown = watch.title_changes().size();
    ASSERT_GE(framesWhileDown, frames_before_acting);
    // The window's first title, set as it is made, may be among the changes
    // counted: one change more, and as many frames as were counted have sent
    // (and failed) while the network was away.
    watch.pump_until([&] { return watch.title_changes().size() > framesWhileDown || run.has_exited(); }, 120s);
    ASSERT_FALSE(run.has_exited()) << pass_output_on(run);
    EXPECT_EQ(receiver.count(), 0u);

    ASSERT_TRUE(run_ip("link set lo up"));
    const bool flowing =
        watch.pump_until([&] { return receiver.count() >= datagrams_to_see || run.has_exited(); }, 120s);
    EXPECT_TRUE(flowing && !run.has_exited()) << "datagrams did not flow again";
    const std::string output = end_with_escape(watch, run);
    expect_lights_colours(receiver.received());

    // One line for the failure, then one for the return, whatever the
    // number of frames in between.
    const auto failures = lines_starting(output, "sendto failed with error: ");
    ASSERT_EQ(failures.size(), 1u) << output;
    EXPECT_TRUE(failures[0].starts_with("sendto failed with error: 101 (")) << failures[0];
    EXPECT_TRUE(failures[0].ends_with("); the lights keep trying")) << failures[0];
    const auto returns = lines_starting(output, "lights: sending again after ");
    ASSERT_EQ(returns.size(), 1u) << output;
    EXPECT_LT(output.find(failures[0]), output.find(returns[0]));
    std::smatch count;
    ASSERT_TRUE(std::regex_match(returns[0], count, std::regex("lights: sending again after (\\d+) failed datagrams")))
        << returns[0];
    // Every frame sent once: the failed datagrams it counts and those that
    // arrived make one per frame.
    const size_t failed = std::stoul(count[1]);
    EXPECT_GE(failed, framesWhileDown);
    see_every_frame(watch, receiver, failed);
    const size_t sent = failed + receiver.count();
    const size_t titles = watch.title_changes().size();
    EXPECT_TRUE(sent == titles || sent + 1 == titles) << sent << " datagrams for " << titles << " title changes";
}

// Some receivers listen to a broadcast address; the program sends there as
// to any other. The limited broadcast address has no route in a namespace of
// only a loopback interface: the test gives it one, standing in for the
// venue's network.
class BroadcastAddress : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(in_own_network_namespace()) << not_in_own_network;
        ASSERT_TRUE(run_ip("link set lo up"));
        ASSERT_TRUE(run_ip("route replace 255.255.255.255/32 dev lo"));
    }
};

TEST_P(BroadcastAddress, ReachesAReceiverOnTheNetwork)
{
    LightsReceiver receiver(LightsReceiver::Address::every);
    ASSERT_GT(receiver.port(), 0);
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    FixtureOptions options = scene_options(receiver.port());
    options.lightsUrl = GetParam();
    const TempDirectory folder("e2e-broadcast", {.keepAfterFailure = true});
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run({ZARMUN_PROGRAM, folder.path()});
    ASSERT_TRUE(run.started());
    // A refused send is said at once: no need to wait longer then.
    const auto refused = [&] { return run.output().find("sendto failed") != std::string::npos; };
    const bool received =
        watch.pump_until([&] { return receiver.count() >= datagrams_to_see || run.has_exited() || refused(); }, 120s);
    EXPECT_TRUE(received && !run.has_exited()) << "no datagrams at the receiver";
    const std::string output = end_with_escape(watch, run);
    see_every_frame(watch, receiver, 0);
    expect_lights_colours(receiver.received());
    expect_one_datagram_per_frame(receiver, watch);
    EXPECT_EQ(output.find("sendto failed"), std::string::npos) << output;
}

// The limited broadcast address, and the loopback network's own.
INSTANTIATE_TEST_SUITE_P(Addresses, BroadcastAddress, testing::Values("255.255.255.255", "127.255.255.255"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Limited" : "LoopbackSubnet"); });
