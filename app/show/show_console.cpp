#include "app/show/show_console.h"

#include "app/music/music_player.h"
#include "app/rehearsal/rehearsal_keys.h"
#include "lights/dmx_output.h"

#include "sync/track_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

bool same_track_keys(const Track& track, const std::vector<TrackKey>& keys)
{
    // The counts are compared first because std::equal takes its length from `keys` alone and
    // would run past the end of a shorter track.
    return static_cast<size_t>(track.key_count) == keys.size() &&
           std::equal(keys.begin(), keys.end(), track.keys, same_track_key);
}

// The track takes these keys, when it does not hold them already.
void put_keys_in_place(Track& track, const std::vector<TrackKey>& keys)
{
    if (same_track_keys(track, keys)) {
        return;
    }
    TrackKeyArray copy(static_cast<TrackKey*>(std::malloc(std::max<size_t>(1, keys.size()) * sizeof(TrackKey))));
    if (!copy) {
        return; // out of memory: the show keeps the keys it had
    }
    std::copy(keys.begin(), keys.end(), copy.get());
    replace_track_keys(track, std::move(copy), static_cast<int32_t>(keys.size()));
}

constexpr int made_up_token_digits = 32;

std::string made_up_token()
{
    std::random_device source;
    // Both bounds are inclusive, so 0 to 15 covers the sixteen hex digits; 32 of them make 128
    // bits.
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token;
    for (int i = 0; i < made_up_token_digits; ++i) {
        token += "0123456789abcdef"[digit(source)];
    }
    return token;
}

void carry_out(const ConsoleCommand& command, double end_seconds, std::optional<ConsoleLoop>& loop)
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
    case ConsoleCommandKind::loop:
        // Setting a loop does not move the music; the jump back comes from the end test in
        // carry_out_console_commands.
        loop = ConsoleLoop{command.seconds, command.to};
        break;
    case ConsoleCommandKind::loop_off:
        loop.reset();
        break;
    }
}

} // namespace

// The server is handed `state` and `edit`, so both are declared before it in the struct: they are
// built first and destroyed after it. Without transport there is no edit session and the server
// gets null.
ShowConsole::ShowConsole(const ConsoleListen& listen, bool transport, std::string token)
    : state(transport), edit(transport ? std::make_unique<EditSession>(".") : nullptr),
      server(state, {listen.address, listen.port, std::move(token)}, edit.get())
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
    // Just a made-up token is printed, since nobody could know it otherwise; one given by the user
    // stays out of the output.
    const std::string shown = makeToken ? "?token=" + token : "";
    std::printf("console: http://%s:%d/%s\n", listen.address.c_str(), listen.port, shown.c_str());
    std::fflush(stdout);
    return console;
}

void carry_out_console_commands(ShowConsole& console, double end_seconds)
{
    console.state.take_commands(console.commands);
    for (const ConsoleCommand& command : console.commands) {
        carry_out(command, end_seconds, console.loop);
    }
    // Playing only: a paused show may be looked at past the loop's end.
    if (console.loop && !music_paused() && music_position() >= console.loop->to) {
        seek_within(console.loop->from, end_seconds);
    }
}

void take_console_edits(ShowConsole& console)
{
    if (!console.edit) {
        return;
    }
    std::shared_ptr<const EditedKeys> edited = console.edit->take_newer(console.editRevision);
    if (!edited) {
        return;
    }
    for (size_t i = 0; i < edited->tracks.size(); ++i) {
        Track* track = find_or_load_track(track_names::production_tracks[i]);
        if (edited->inText[i] && track != nullptr) {
            put_keys_in_place(*track, edited->tracks[i]);
        }
    }
    console.editKeys = std::move(edited);
    publish_console_tracks(console);
}

void keep_console_edits_over_own_saves(ShowConsole& console)
{
    const EditedKeys* edited = console.editKeys.get();
    if (edited == nullptr) {
        return;
    }
    for (size_t i = 0; i < edited->tracks.size(); ++i) {
        Track* track = find_or_load_track(track_names::production_tracks[i]);
        const std::optional<std::vector<TrackKey>>& saved = edited->savedTracks[i];
        if (edited->inText[i] && track != nullptr && saved && same_track_keys(*track, *saved)) {
            put_keys_in_place(*track, edited->tracks[i]);
        }
    }
}

void publish_console_tracks(ShowConsole& console)
{
    // Raised before the copy, so the tracks and the snapshots that follow carry the same number.
    ++console.tracksVersion;
    auto tracks = std::make_shared<ConsoleTracks>(copy_production_tracks(console.tracksVersion));
    tracks->editRevision = console.editRevision;
    console.state.publish_tracks(std::move(tracks));
}

void publish_console_frame(ShowConsole& console, const FrameValues& values, const StageColours& lamps, bool datagram)
{
    // Counted before the snapshot is filled, so its fps takes this frame into account.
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
    snapshot.loop = console.loop;
    console.state.publish(snapshot);
}
