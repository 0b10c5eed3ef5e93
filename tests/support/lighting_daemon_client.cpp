/*
 * Talks to olad over one OLA connection whose event loop has one runner at a time. At first that
 * is the calling thread: a request goes out with a callback that fills an Answer, and await turns
 * the loop until the Answer is done or the time is up. After listen_to has registered its
 * universes, a receiver thread runs the loop instead, so device queries and patching belong before
 * that call. Frames pass from the loop to the test through two maps under a mutex.
 */
#include "tests/support/lighting_daemon_client.h"

#include <ola/Callback.h>
#include <ola/Clock.h>
#include <ola/DmxBuffer.h>
#include <ola/client/ClientWrapper.h>
#include <ola/plugin_id.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One answer of the daemon, as its callbacks deliver it.
struct Answer {
    bool done = false;
    std::string error;
    std::vector<ola::client::OlaDevice> devices;

    // The error text doubles as the success flag, since await reads an empty one as success. A
    // failure that carries no text therefore gets the word "failed".
    void take(const ola::client::Result& result)
    {
        done = true;
        if (!result.Success())
            error = result.Error().empty() ? "failed" : result.Error();
    }
    void take_devices(const ola::client::Result& result, const std::vector<ola::client::OlaDevice>& list)
    {
        // The list is copied because the callback only gets a reference to it, while the caller
        // reads the devices after await has returned.
        devices = list;
        take(result);
    }
};

// Runs the client's event loop until the answer came or the time is up; the
// failure in one line, or nothing.
std::optional<std::string> await(ola::io::SelectServer& server, const Answer& answer, const std::string& what,
                                 std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each turn waits 100000 microseconds (0.1 s) at most, so the deadline is checked again even
    // when the daemon stays silent; the wait can overrun it by about one turn.
    while (!answer.done && std::chrono::steady_clock::now() < deadline)
        server.RunOnce(ola::TimeInterval(0, 100000));
    if (!answer.done)
        return "olad did not answer " + what + " within " + std::to_string(timeout.count()) + " ms";
    if (!answer.error.empty())
        return "olad refused " + what + ": " + answer.error;
    return std::nullopt;
}

} // namespace

struct LightingDaemonClient::Session {
    ola::client::OlaClientWrapper wrapper{false}; // never start a daemon of its own
    bool connected = false;
    // Set by the receiver thread and read by the test's thread without the mutex, hence atomic.
    std::atomic<bool> closed{false};
    // Guards counts and newest, which the event loop writes while the test may be reading them.
    mutable std::mutex mutex;
    std::map<uint32_t, size_t> counts;
    std::map<uint32_t, DmxChannels> newest;
    std::thread receiver;

    void take_frame(const ola::client::DMXMetadata& metadata, const ola::DmxBuffer& buffer)
    {
        DmxChannels channels{};
        // Get takes the room available in length and copies no more than that. Channels beyond a
        // short frame keep the zeros set above: after a frame of 24 channels, the 25th onwards
        // read 0.
        unsigned length = static_cast<unsigned>(channels.size());
        buffer.Get(channels.data(), &length);
        const std::lock_guard lock(mutex);
        ++counts[metadata.universe];
        newest[metadata.universe] = channels;
    }

    void receive()
    {
        // Run returns when the daemon closes the connection (the wrapper's
        // close handler) or when the client goes.
        wrapper.GetSelectServer()->Run();
        closed = true;
    }

    std::optional<unsigned> dummy_device_alias(std::chrono::milliseconds timeout, std::string& failure)
    {
        Answer answer;
        wrapper.GetClient()->FetchDeviceInfo(ola::OLA_PLUGIN_DUMMY,
                                             ola::NewSingleCallback(&answer, &Answer::take_devices));
        if (auto problem = await(*wrapper.GetSelectServer(), answer, "the device list", timeout)) {
            failure = *problem;
            return std::nullopt;
        }
        // Takes the first device that has an output port; one with none could not carry a
        // universe.
        for (const ola::client::OlaDevice& device : answer.devices)
            if (!device.OutputPorts().empty())
                return device.Alias();
        failure = "olad has no Dummy device with an output port";
        return std::nullopt;
    }
};

LightingDaemonClient::LightingDaemonClient() : session_(std::make_unique<Session>())
{
    // The outcome is kept rather than thrown, and the methods that send requests check it before
    // they touch the client.
    session_->connected = session_->wrapper.Setup();
}

LightingDaemonClient::~LightingDaemonClient()
{
    // There is a thread to join only after a listen_to that succeeded. Run blocks that thread, so
    // Terminate has to come before join or the join could wait forever. The session must outlive
    // the thread, which works on it through a plain pointer.
    if (session_->receiver.joinable()) {
        session_->wrapper.GetSelectServer()->Terminate();
        session_->receiver.join();
    }
}

bool LightingDaemonClient::connected() const
{
    return session_->connected;
}

std::optional<std::string> LightingDaemonClient::expect_dummy_device(std::chrono::milliseconds timeout)
{
    if (!connected())
        return "not connected to olad";
    std::string failure;
    return session_->dummy_device_alias(timeout, failure) ? std::nullopt : std::optional(failure);
}

std::optional<std::string> LightingDaemonClient::patch_dummy_device_to(uint32_t universe,
                                                                       std::chrono::milliseconds timeout)
{
    if (!connected())
        return "not connected to olad";
    std::string failure;
    const std::optional<unsigned> alias = session_->dummy_device_alias(timeout, failure);
    if (!alias)
        return failure;
    Answer answer;
    session_->wrapper.GetClient()->Patch(*alias, 0, ola::client::OUTPUT_PORT, ola::client::PATCH, universe,
                                         ola::NewSingleCallback(&answer, &Answer::take));
    return await(*session_->wrapper.GetSelectServer(), answer, "the patch to universe " + std::to_string(universe),
                 timeout);
}

std::optional<std::string> LightingDaemonClient::listen_to(const std::vector<uint32_t>& universes,
                                                           std::chrono::milliseconds timeout)
{
    if (!connected())
        return "not connected to olad";
    ola::client::OlaClient& client = *session_->wrapper.GetClient();
    // Set before the first registration, so that a frame arriving while a later answer is awaited
    // is counted too.
    client.SetDMXCallback(ola::NewCallback(session_.get(), &Session::take_frame));
    for (const uint32_t universe : universes) {
        Answer answer;
        client.RegisterUniverse(universe, ola::client::REGISTER, ola::NewSingleCallback(&answer, &Answer::take));
        if (auto problem = await(*session_->wrapper.GetSelectServer(), answer,
                                 "the registration for universe " + std::to_string(universe), timeout))
            return problem;
    }
    // Started last, because await runs the same event loop on the calling thread. When a
    // registration fails no thread is started and closed() stays false.
    session_->receiver = std::thread([session = session_.get()] { session->receive(); });
    return std::nullopt;
}

size_t LightingDaemonClient::frames(uint32_t universe) const
{
    const std::lock_guard lock(session_->mutex);
    const auto found = session_->counts.find(universe);
    return found == session_->counts.end() ? 0 : found->second;
}

DmxChannels LightingDaemonClient::newest(uint32_t universe) const
{
    const std::lock_guard lock(session_->mutex);
    const auto found = session_->newest.find(universe);
    return found == session_->newest.end() ? DmxChannels{} : found->second;
}

bool LightingDaemonClient::closed() const
{
    return session_->closed;
}
