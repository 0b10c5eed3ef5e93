#pragma once

#include <httplib.h>

// The console's listening socket has its port to itself: a port another
// program listens on is refused rather than shared (the HTTP library would
// otherwise share it, SO_REUSEPORT), while the port of a run that just
// ended can be had again at once.
void prepare_console_socket(socket_t socket);
