// What the frame loop and the console's threads share: the newest
// snapshot, the commands in order and within their limit, the frame rate,
// and the stop that wakes every stream.
#include "app/console/console_state.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(ConsoleState, TheNewestSnapshotIsReadAndFramesAreCounted)
{
    ConsoleState state(false);
    EXPECT_EQ(state.latest().frame, 0u);
    for (int i = 1; i <= 3; ++i) {
        ConsoleSnapshot snapshot;
        snapshot.time = i * 0.5;
        // The loop ends with frame 3 at time 1.5, so a caller's 99 showing up below would mean
        // publish had kept the number it was handed.
        snapshot.frame = 99; // the state counts, whatever the caller says
        state.publish(snapshot);
    }
    EXPECT_EQ(state.latest().frame, 3u);
    EXPECT_EQ(state.latest().time, 1.5);
    EXPECT_EQ(state.tracks()->version, 0u);
    EXPECT_TRUE(state.tracks()->tracks.empty());
}

TEST(ConsoleState, CommandsAreTakenInOrderUpToTheLimit)
{
    ConsoleState state(true);
    for (size_t i = 0; i < ConsoleState::command_queue_limit; ++i) {
        ASSERT_TRUE(state.queue_command({ConsoleCommandKind::seek_by, static_cast<double>(i)})) << i;
    }
    EXPECT_FALSE(state.queue_command({ConsoleCommandKind::restart, 0.0})) << "queued beyond the limit";
    std::vector<ConsoleCommand> taken;
    // Room for a full queue is reserved up front, so the vector need not reallocate while it is
    // filled. The address saved next then shows whether take_commands kept this storage or swapped
    // in another.
    taken.reserve(ConsoleState::command_queue_limit);
    const ConsoleCommand* room = taken.data();
    state.take_commands(taken);
    ASSERT_EQ(taken.size(), ConsoleState::command_queue_limit);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].kind, ConsoleCommandKind::seek_by);
        EXPECT_EQ(taken[i].seconds, static_cast<double>(i));
    }
    EXPECT_EQ(taken.data(), room) << "the frame's room was not reused";
    // The vector still holds the first batch here, so the call must clear it even though nothing
    // new is queued.
    state.take_commands(taken);
    EXPECT_TRUE(taken.empty()) << "taken twice";
    EXPECT_TRUE(state.queue_command({ConsoleCommandKind::pause, 0.0})) << "no room again after taking";
}

TEST(ConsoleState, FrameRateIsFramesOverTheSecondCounted)
{
    ConsoleFrameRate rate;
    const auto start = std::chrono::steady_clock::time_point{} + 100s;
    count_console_frame(rate, start);
    for (int frame = 1; frame < 60; ++frame) {
        // Whole milliseconds round down: frame 59 falls at 59000 / 60 = 983 ms, still short of a
        // second.
        count_console_frame(rate, start + frame * 1000ms / 60);
        EXPECT_EQ(rate.fps, 0.0) << "shown before a second was counted";
    }
    // This is the 61st call, yet the rate is 60: the first call only opens the second and is not
    // counted as a frame.
    count_console_frame(rate, start + 1s);
    EXPECT_DOUBLE_EQ(rate.fps, 60.0);
    // Slower: 20 frames in the next second.
    for (int frame = 1; frame <= 20; ++frame) {
        // Steps of 50 ms put the 20th frame exactly at start + 2 s, which closes the second
        // window. Only the frames since start + 1 s may count.
        count_console_frame(rate, start + 1s + frame * 1000ms / 20);
    }
    EXPECT_DOUBLE_EQ(rate.fps, 20.0);
}

TEST(ConsoleState, StoppingWakesEveryWaiter)
{
    ConsoleState state(false);
    EXPECT_TRUE(state.wait_unless_stopping(1ms));
    std::vector<std::thread> waiters;
    std::atomic<int> woken{0};
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back([&] {
            // True means no stop yet, so a wait that merely runs out goes round again.
            while (state.wait_unless_stopping(10s)) {
            }
            ++woken;
        });
    }
    // Some threads may not have reached their wait yet. The stop has to be remembered, not just
    // signalled, for them to leave the loop too.
    state.stop();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken, 8);
    EXPECT_FALSE(state.wait_unless_stopping(10s));
}

} // namespace
