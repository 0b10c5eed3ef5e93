#include "app/show/show_console.h"

#include "app/music/music_player.h"
#include "app/rehearsal/rehearsal_keys.h"
#include "lights/dmx_output.h"

#include <cstdio>
#include <random>

namespace {

constexpr int made_up_token_digits = 32;

std::string made_up_token()
{
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < made_up_token_digits; ++i) {
        token += "0123456789abcdef"[digit(source)];
    }
    return token;
}

void carry_out(const ConsoleCommand& command, double end_seconds)
{
    switch (command.kind) {
    case ConsoleCommandKind::toggle_pause:
        pause_music(!music_paused());
        break;
    case ConsoleCommandKind::pause:
        pause_music(true);
        break;
    case ConsoleCommandKind::resume:
        pause_music(false);
        break;
    case ConsoleCommandKind::seek_by:
        seek_within(music_position() + command.seconds, end_seconds);
        break;
    case ConsoleCommandKind::seek_to:
        seek_within(command.seconds, end_seconds);
        break;
    case ConsoleCommandKind::restart:
        seek_within(0.0, end_seconds);
        break;
    }
}

} // namespace

ShowConsole::ShowConsole(const ConsoleListen& listen, bool transport, std::string token)
    : state(transport), server(state, {listen.address, listen.port, std::move(token)})
{
    commands.reserve(ConsoleState::command_queue_limit);
}

std::unique_ptr<ShowConsole> open_show_console(const ConsoleListen& listen, bool transport)
{
    // Away from this machine a token is always in force.
    const bool makeToken = listen.token.empty() && !is_loopback_address(listen.address);
    const std::string token = makeToken ? made_up_token() : listen.token;
    auto console = std::make_unique<ShowConsole>(listen, transport, token);
    const std::string problem = console->server.start();
    if (!problem.empty()) {
        std::fprintf(stderr, "console: cannot listen on %s:%d: %s\n", listen.address.c_str(), listen.port,
                     problem.c_str());
        return nullptr;
    }
    const std::string shown = makeToken ? "?token=" + token : "";
    std::printf("console: http://%s:%d/%s\n", listen.address.c_str(), listen.port, shown.c_str());
    std::fflush(stdout);
    return console;
}

void carry_out_console_commands(ShowConsole& console, double end_seconds)
{
    console.state.take_commands(console.commands);
    for (const ConsoleCommand& command : console.commands) {
        carry_out(command, end_seconds);
    }
}

void publish_console_tracks(ShowConsole& console)
{
    ++console.tracksVersion;
    console.state.publish_tracks(std::make_shared<const ConsoleTracks>(copy_production_tracks(console.tracksVersion)));
}

void publish_console_frame(ShowConsole& console, const FrameValues& values, const StageColours& lamps, bool datagram)
{
    count_console_frame(console.rate, std::chrono::steady_clock::now());
    ConsoleSnapshot snapshot;
    snapshot.time = values.productionTime;
    snapshot.row = values.row;
    snapshot.fps = console.rate.fps;
    snapshot.paused = music_paused();
    snapshot.datagram = datagram;
    snapshot.dmx = dmx_state();
    snapshot.lamps = lamps;
    snapshot.tracksVersion = console.tracksVersion;
    console.state.publish(snapshot);
}
