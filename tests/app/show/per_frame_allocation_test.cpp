// The per-frame path of the main loop (four light-track reads, the datagram,
// the send, the colours handed to the DMX output, and a rehearsal's take of
// tracks read again) must not touch the heap while no track file changes:
// every allocation the process makes while it runs is counted, the helper
// thread's looks at the files included.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "lights/dmx_output.h"
#include "lights/lights_packet.h"
#include "lights/lights_sender.h"
#include "tests/support/local_udp_socket.h"
#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"
#include "sync/track_reloader.h"
#include "sync/track_writer.h"
#include "tests/support/allocation_hook.h"
#include "tests/support/temp_directory.h"
#include "tests/support/reloader_looks.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// The frame loop's own, apart from helper threads that may allocate freely.
thread_local bool on_frame_thread = false;
std::atomic<long> frame_thread_allocations{0};

void note_allocation()
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (on_frame_thread)
        frame_thread_allocations.fetch_add(1, std::memory_order_relaxed);
}

double fake_music_seconds = 0.0;
double fake_music_clock()
{
    return fake_music_seconds;
}

TEST(PerFramePath, AllocatesNothing)
{
    TempDirectory scratch("app-test");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    using namespace track_names;
    const char* light_tracks[] = {LightRight, LightLeft, LightBack, LightFront};
    for (const char* name : light_tracks)
        ASSERT_TRUE(write_track_file(track_file_path("sync", name), {{0, 0.0f, 1}, {10, 1.0f, 2}, {20, 3.0f, 0}}));
    set_track_device(create_track_device("sync"));
    for (const char* name : light_tracks)
        ASSERT_NE(register_track(name), nullptr);
    // The paths made absolute: the test leaves the folder before it plays.
    TrackFileWatch watch = watch_track_files(*current_track_device());
    for (TrackFileStamp& stamp : watch.stamps)
        stamp.path = (scratch.path() / stamp.path).string();
    TrackReloader reloader(std::move(watch), current_track_device()->io, std::chrono::milliseconds(1));
    std::vector<std::string> notices;
    wait_for_looks(reloader, 1); // a thread's start allocates: the helper is under way before counting
    std::filesystem::current_path(previous);
    set_music_clock(fake_music_clock);

    LocalUdpSocket receiver;
    open_lights("127.0.0.1", receiver.port);

    constexpr int frames = 50;
    float last_front = -1.0f;
    uint8_t datagram[152];
    observe_heap_allocations(note_allocation);
    allocations = 0;
    counting = true;
    for (int frame = 0; frame < frames; ++frame) {
        fake_music_seconds = frame * 0.04;
        const float right = track_value(LightRight);
        const float left = track_value(LightLeft);
        const float back = track_value(LightBack);
        const float front = track_value(LightFront);
        build_lights_datagram(front, back, left, right, datagram);
        send_lights(front, back, left, right);
        EXPECT_EQ(reloader.take_fresh_tracks(notices), 0);
        last_front = front;
    }
    wait_for_looks(reloader, 3);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(notices.empty());

    // A copy of a registered name, as another file's constant would be, finds
    // the same track from its first look-up, without allocating.
    static const char right_copy[] = "LightRight";
    ASSERT_NE(static_cast<const void*>(right_copy), static_cast<const void*>(LightRight));
    allocations = 0;
    counting = true;
    const float copied = track_value(right_copy);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(copied, track_value(LightRight));
    EXPECT_GT(copied, 0.0f);

    // The counter does see an allocation.
    counting = true;
    std::string* volatile kept = new std::string(200, 'x');
    counting = false;
    delete kept;
    EXPECT_GE(allocations.load(), 1);

    // The loop really ran the tracks and the network.
    // The last frame is at 1.96 s, row 19.6: 96 % of the smooth way from 1 to 3.
    const double t = 0.96;
    EXPECT_NEAR(last_front, 1.0 + (3.0 - 2.0 * t) * t * t * 2.0, 1e-5);
    int received = 0;
    while (receiver.receive(100) == 152u)
        ++received;
    EXPECT_EQ(received, frames);
    close_lights();
}

// Handing the colours to the DMX output takes no allocation on the frame
// loop's thread; its sender thread, trying a daemon that is not there, may.
TEST(PerFramePath, HandingColoursToTheDmxOutputAllocatesNothing)
{
    DmxPatch patch;
    place_in_a_row(patch, 0, lights_layout::entry_count, {1, 1, DmxFootprint::rgb, "test"});
    patch.daemon_port = 1; // nothing answers there
    open_dmx(patch);
    observe_heap_allocations(note_allocation);
    on_frame_thread = true;
    frame_thread_allocations = 0;
    counting = true;
    for (int frame = 0; frame < 50; ++frame)
        send_dmx(stage_colours(frame * 0.02f, 1.0f, 2.5f, 0.5f));
    counting = false;
    on_frame_thread = false;
    EXPECT_EQ(frame_thread_allocations.load(), 0);
    EXPECT_EQ(dmx_state(), DmxState::off);
    close_dmx();
    EXPECT_EQ(dmx_state(), DmxState::unused);
}

} // namespace
