#pragma once

#include "lights/dmx_patch.h"

#include <string>

// The process-wide DMX512 output: the lights' colours streamed to the
// lighting daemon of this machine (olad), which carries each universe on to
// the rig over sACN, Art-Net or a USB interface as the crew patched it.
//
// The frame loop never waits for the daemon: it hands over the newest
// colours and goes on, and a helper thread of the output's own sends them,
// no more often than the patch's refresh rate. The daemon may be missing,
// restart, stall or die: one line says the output is off, one line says it
// is back, and it tries again by itself once a second.

// Starts the output for a patch without problems (dmx_patch_problem).
void open_dmx(const DmxPatch& patch);

// Hands over this frame's colours; returns at once. Nothing is allocated.
void send_dmx(const StageColours& colours);

// Sends the colours handed over last, if they have not gone yet, and stops:
// the rig holds that look, and nothing more is sent. Waits for the daemon
// one second at most.
void close_dmx();

enum class DmxState {
    unused,    // no DMX output in this run
    connected, // the daemon takes the frames
    off,       // the daemon is away; trying again
};

DmxState dmx_state();

// Whether the daemon answers on the patch's port and has every universe the
// patch uses, asked once and left again (no daemon is ever started; two
// seconds at most): empty when so, else why not. Not while the output is
// open.
std::string dmx_daemon_problem(const DmxPatch& patch);
