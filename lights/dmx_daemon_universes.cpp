#include "lights/dmx_daemon_universes.h"

#include <ola/Callback.h>
#include <ola/Clock.h>
#include <ola/client/OlaClient.h>
#include <ola/io/SelectServer.h>
#include <ola/network/IPV4Address.h>
#include <ola/network/SocketAddress.h>
#include <ola/network/TCPSocket.h>

#include <algorithm>
#include <memory>

namespace {

// How long one turn of the event loop waits for the daemon's bytes: the
// deadline is looked at this often.
const ola::TimeInterval loop_turn(0, 100000);

// The daemon's answer, as its callbacks deliver it.
struct UniverseAnswer {
    bool done = false;
    std::string error;
    std::vector<uint32_t> universes;

    void take(const ola::client::Result& result, const std::vector<ola::client::OlaUniverse>& list)
    {
        done = true;
        if (!result.Success()) {
            error = result.Error().empty() ? "no reason given" : result.Error();
            return;
        }
        for (const ola::client::OlaUniverse& universe : list)
            universes.push_back(universe.Id());
        std::sort(universes.begin(), universes.end());
    }
};

} // namespace

std::string ask_daemon_universes(uint16_t port, std::chrono::seconds within, std::vector<uint32_t>* universes)
{
    const std::unique_ptr<ola::network::TCPSocket> socket(
        ola::network::TCPSocket::Connect(ola::network::IPV4SocketAddress(ola::network::IPV4Address::Loopback(), port)));
    if (!socket)
        return "does not answer";
    socket->SetNoDelay();
    // Declared before the client: a client that goes with the question
    // still open may answer it as it goes.
    UniverseAnswer answer;
    ola::io::SelectServer server;
    ola::client::OlaClient client(socket.get());
    if (!client.Setup())
        return "does not answer";
    // No close handler: the client never frees one it has not called. A
    // daemon that closes without answering is waited for until the deadline.
    server.AddReadDescriptor(socket.get());
    client.FetchUniverseList(ola::NewSingleCallback(&answer, &UniverseAnswer::take));
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!answer.done && std::chrono::steady_clock::now() < deadline)
        server.RunOnce(loop_turn);
    server.RemoveReadDescriptor(socket.get());
    client.Stop();
    if (answer.done && answer.error.empty()) {
        *universes = answer.universes;
        return {};
    }
    if (answer.done)
        return "refused to list its universes: " + answer.error;
    return "did not list its universes within " + std::to_string(within.count()) + " s";
}
