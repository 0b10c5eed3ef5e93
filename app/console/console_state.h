#pragma once

#include "app/console/console_commands.h"
#include "app/console/console_tracks.h"
#include "lights/dmx_output.h"
#include "lights/lights_packet.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What the frame loop and the console's threads share. The frame loop
// publishes one snapshot a frame and takes the commands queued since the
// last; the server's threads read the newest snapshot. Each side holds the
// lock only to copy, never while drawing, waiting or writing to a socket,
// so no browser can cost a frame.

// A stretch the transport plays over and over (A-B repeat).
struct ConsoleLoop {
    double from = 0.0; // production seconds
    double to = 0.0;
};

struct ConsoleSnapshot {
    uint64_t frame = 0; // counts the frames published, from 1
    double time = 0.0;  // production seconds
    double row = 0.0;
    double fps = 0.0;
    bool paused = false;
    bool datagram = false; // the lights datagram is being sent
    DmxState dmx = DmxState::unused;
    StageColours lamps{};
    uint64_t tracksVersion = 0;
    std::optional<ConsoleLoop> loop;
};

// Frames a second, counted over about a second on the frame loop.
struct ConsoleFrameRate {
    std::chrono::steady_clock::time_point since{};
    int frames = 0;
    double fps = 0.0;
};
void count_console_frame(ConsoleFrameRate& rate, std::chrono::steady_clock::time_point now);

class ConsoleState {
public:
    // Commands waiting beyond this are refused, not queued without end.
    static constexpr size_t command_queue_limit = 256;

    explicit ConsoleState(bool transport);

    // Whether transport commands are taken (a rehearsal).
    bool transport() const { return transport_; }

    // The frame loop's side. Publishing copies a few hundred bytes under the
    // lock and allocates nothing.
    void publish(ConsoleSnapshot snapshot);
    void publish_tracks(std::shared_ptr<const ConsoleTracks> tracks);
    // Moves the commands queued so far, in order, into `taken` (emptied
    // first; its room is reused).
    void take_commands(std::vector<ConsoleCommand>& taken);

    // The server's side.
    ConsoleSnapshot latest() const;
    std::shared_ptr<const ConsoleTracks> tracks() const;
    // False when the queue is full.
    bool queue_command(const ConsoleCommand& command);
    // Waits that long, or less when stopping; false once stopping.
    bool wait_unless_stopping(std::chrono::milliseconds pause);
    // Wakes every waiting stream for good.
    void stop();

private:
    const bool transport_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    ConsoleSnapshot snapshot_;
    std::shared_ptr<const ConsoleTracks> tracks_;
    std::vector<ConsoleCommand> queue_;
};
