#pragma once

#include "app/console/console_server.h"
#include "app/console/console_state.h"
#include "app/settings/command_line.h"
#include "lights/lights_packet.h"
#include "sync/frame_values.h"

#include <memory>
#include <optional>
#include <vector>

// The console during a show: its server, listening before anything else
// opens; once a frame, the commands carried out and the frame published.
struct ShowConsole {
    explicit ShowConsole(const ConsoleListen& listen, bool transport, std::string token);

    ConsoleState state;
    std::unique_ptr<EditSession> edit; // a rehearsal's only
    ConsoleServer server;
    ConsoleFrameRate rate;
    std::vector<ConsoleCommand> commands; // the frame's own, its room reserved
    uint64_t tracksVersion = 0;
    uint64_t editRevision = 0;                   // of the edited keys the show plays
    std::shared_ptr<const EditedKeys> editKeys; // those keys
    std::optional<ConsoleLoop> loop;
};

// Listening, its address said in one line (with the token when one was
// made up). Null when the address cannot be bound, said in one line.
std::unique_ptr<ShowConsole> open_show_console(const ConsoleListen& listen, bool transport);

// The commands queued since the last frame, in order, as the rehearsal's
// keys would have moved the music; then, with a loop on and the music
// playing, back to its start once the time has reached its end.
void carry_out_console_commands(ShowConsole& console, double end_seconds);

// Puts the newest edited keys into the show's tracks, when there are newer
// ones than it plays and the console is not holding them this very moment
// (then next frame): the frame never waits for the console. Publishes the
// tracks when it took any.
void take_console_edits(ShowConsole& console);

// After track files were read again: a track whose file holds what the
// console's own save wrote, while the console has newer keys for it (an
// undo after the save), takes those keys again. A file changed from outside
// keeps what it holds.
void keep_console_edits_over_own_saves(ShowConsole& console);

// The production's tracks as they are now, under the next version.
void publish_console_tracks(ShowConsole& console);

// The frame the show is about to send and draw, with the colours its
// lights are sent.
void publish_console_frame(ShowConsole& console, const FrameValues& values, const StageColours& lamps, bool datagram);
