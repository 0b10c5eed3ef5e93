/*
 * Sets SO_REUSEADDR alone, leaving out the library's usual SO_REUSEPORT.
 */
#include "app/console/console_socket.h"

#include <sys/socket.h>

void prepare_console_socket(socket_t socket)
{
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}
