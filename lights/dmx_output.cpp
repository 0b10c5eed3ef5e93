#include "lights/dmx_output.h"

#include "lights/dmx_daemon_universes.h"
#include "sync/helper_thread.h"

#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/StreamingClient.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto retry_interval = std::chrono::seconds(1);
constexpr auto longest_close_wait = std::chrono::seconds(1);
// The pre-show check asks once; a daemon that is frozen must not hold it.
constexpr auto longest_list_wait = std::chrono::seconds(2);

// What the frame loop and the sender thread share. Held only to copy the
// colours, never while talking to the daemon.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    StageColours newest{};
    uint64_t handed = 0; // frames handed over so far
    bool stopping = false;
    bool finished = false; // the sender thread has sent its last
};

// The sender thread's own: the connection and what it has said of it.
struct DaemonLink {
    DmxPatch patch;
    std::vector<DmxUniverseFrame> frames;
    std::unique_ptr<ola::client::StreamingClient> client;
    Clock::time_point next_attempt{};
    bool ever_connected = false;
    bool said_off = false;
};

struct DmxOutput {
    Handover handover;
    std::atomic<DmxState> state{DmxState::off};
    DaemonLink link;
    std::thread thread;
};

// Lives until close_dmx, or on if a sender thread that did not finish in
// time still holds it (the end of the process then takes both).
DmxOutput* output = nullptr;

void say(const std::string& line)
{
    std::printf("DMX: %s\n", line.c_str());
    std::fflush(stdout);
}

std::string daemon_text(const DmxPatch& patch)
{
    return "olad on port " + std::to_string(patch.daemon_port);
}

ola::client::StreamingClient::Options daemon_options(const DmxPatch& patch)
{
    ola::client::StreamingClient::Options options;
    options.auto_start = false; // the crew runs the daemon; never start one of our own
    options.server_port = patch.daemon_port;
    return options;
}

void mark_off(DmxOutput& dmx, const std::string& why)
{
    dmx.link.client.reset();
    dmx.state = DmxState::off;
    if (dmx.link.said_off)
        return;
    say(why + "; the DMX output is off and tries again every second");
    dmx.link.said_off = true;
}

bool connect(DmxOutput& dmx)
{
    DaemonLink& link = dmx.link;
    if (link.client)
        return true;
    const Clock::time_point now = Clock::now();
    if (now < link.next_attempt)
        return false;
    link.next_attempt = now + retry_interval;
    auto client = std::make_unique<ola::client::StreamingClient>(daemon_options(link.patch));
    if (!client->Setup()) {
        mark_off(dmx, daemon_text(link.patch) + " does not answer");
        return false;
    }
    link.client = std::move(client);
    dmx.state = DmxState::connected;
    if (link.said_off)
        say("the output is back on: " + daemon_text(link.patch) + " answers");
    else if (!link.ever_connected)
        say("streaming " + universes_text(patched_universes(link.patch)) + " to " + daemon_text(link.patch));
    link.ever_connected = true;
    link.said_off = false;
    return true;
}

// The daemon's socket does not block: a daemon that stalls long enough to
// fill it, or that went away, fails the send, and the link is made again.
void deliver(DmxOutput& dmx, const StageColours& colours)
{
    if (!connect(dmx))
        return;
    DaemonLink& link = dmx.link;
    write_dmx_channels(link.patch, colours, link.frames);
    ola::DmxBuffer buffer;
    for (const DmxUniverseFrame& frame : link.frames) {
        buffer.Set(frame.channels.data(), static_cast<unsigned>(frame.channels.size()));
        if (!link.client->SendDmx(frame.universe, buffer)) {
            mark_off(dmx, "the connection to " + daemon_text(link.patch) + " was lost");
            return;
        }
    }
}

// Sends the newest colours as they come, at most refresh_rate times a
// second, until asked to stop; then the last ones once more if they have not
// gone.
void send_frames(DmxOutput& dmx)
{
    Handover& handover = dmx.handover;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / dmx.link.patch.refresh_rate));
    uint64_t sent = 0;
    Clock::time_point next_send{};
    std::unique_lock lock(handover.mutex);
    while (true) {
        handover.changed.wait(lock, [&] { return handover.stopping || handover.handed != sent; });
        handover.changed.wait_until(lock, next_send, [&] { return handover.stopping; });
        if (handover.handed == sent && handover.stopping)
            break;
        const StageColours colours = handover.newest;
        sent = handover.handed;
        const bool last = handover.stopping;
        lock.unlock();
        deliver(dmx, colours);
        next_send = Clock::now() + period;
        lock.lock();
        if (last)
            break;
    }
    handover.finished = true;
    handover.changed.notify_all();
}

} // namespace

void open_dmx(const DmxPatch& patch)
{
    if (output != nullptr)
        return;
    // The library's own reports span lines and name its sources; the lines
    // above say what the crew needs.
    ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
    output = new DmxOutput;
    output->link.patch = patch;
    output->link.frames = blank_universe_frames(patch);
    output->thread = start_helper_thread([dmx = output] { send_frames(*dmx); });
}

void send_dmx(const StageColours& colours)
{
    if (output == nullptr)
        return;
    {
        const std::lock_guard lock(output->handover.mutex);
        output->handover.newest = colours;
        ++output->handover.handed;
    }
    output->handover.changed.notify_all();
}

void close_dmx()
{
    if (output == nullptr)
        return;
    Handover& handover = output->handover;
    std::unique_lock lock(handover.mutex);
    handover.stopping = true;
    handover.changed.notify_all();
    const bool finished = handover.changed.wait_for(lock, longest_close_wait, [&] { return handover.finished; });
    lock.unlock();
    if (!finished) {
        say(daemon_text(output->link.patch) + " did not take the last frame in time; leaving it");
        output->thread.detach();
        output = nullptr;
        return;
    }
    output->thread.join();
    delete output;
    output = nullptr;
}

std::string dmx_daemon_problem(const DmxPatch& patch)
{
    ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_NULL);
    std::vector<uint32_t> listed;
    if (const std::string problem = ask_daemon_universes(patch.daemon_port, longest_list_wait, &listed);
        !problem.empty())
        return daemon_text(patch) + " " + problem;
    std::vector<uint32_t> missing;
    for (const uint32_t universe : patched_universes(patch))
        if (!std::binary_search(listed.begin(), listed.end(), universe))
            missing.push_back(universe);
    if (missing.empty())
        return {};
    // olad lists every universe with a port patched or a client on it.
    const bool one = missing.size() == 1;
    return daemon_text(patch) + " has no " + universes_text(missing) + " (no output port is patched to " +
           (one ? "it), so its" : "them), so their") + " lights would reach no rig";
}

DmxState dmx_state()
{
    return output == nullptr ? DmxState::unused : output->state.load();
}
