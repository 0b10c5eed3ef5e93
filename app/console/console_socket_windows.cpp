/*
 * Sets SO_EXCLUSIVEADDRUSE, since SO_REUSEADDR on Windows would allow port sharing.
 */
#include "app/console/console_socket.h"

#include <winsock2.h>

void prepare_console_socket(socket_t socket)
{
    const BOOL on = TRUE;
    setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}
