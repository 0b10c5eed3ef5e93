/*
 * Asks the system about the network around the test: whether its namespace differs from that of
 * process 1, and whether the loopback interface is up.
 */
#include "tests/support/own_network.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

bool in_own_network_namespace()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/ns/net", error) != fs::read_symlink("/proc/1/ns/net", error);
}

bool loopback_is_up()
{
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    // One byte less than the field, so the zeroed request keeps its terminator.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = ioctl(probe, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0;
    close(probe);
    return up;
}

bool run_ip(const std::string& arguments)
{
    return std::system(("ip " + arguments).c_str()) == 0;
}
