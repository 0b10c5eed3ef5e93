#pragma once

// The two ways a running show loses its picture from outside: another
// program destroys its window, or the connection to the display ends (the
// display server stopped). Without this watch the window system's library
// would end the process itself with its own message and a status that reads
// like a configuration error.

// Installs the watch; call once the window exists. `on_display_lost` is
// called when the display connection has gone; it must end the process
// (the window system's library cannot go on after it returns).
void watch_window_system(void (*on_display_lost)());

// True once the window system has refused a request because the window no
// longer exists.
bool window_destroyed_from_outside();

// A lost window may be the first sign of a lost display: asks the display
// once, so that a lost connection is reported as such (on_display_lost).
void check_display_connection();
