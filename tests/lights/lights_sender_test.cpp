/*
 * Sends datagrams over the loopback interface to a receiver owned by the test, and checks both
 * what arrives and what is printed. The LightsSender tests go through open_lights and send_lights,
 * which take no handle, so the fixture closes the lights after each test. The LightsOutputAimed
 * tests call send_datagram on an output of their own, whose destination can change between frames.
 * Standard output is captured from SetUp on, and printed() ends that capture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "lights/lights_datagram_check.h"
#include "lights/lights_packet.h"
#include "lights/lights_sender.h"
#include "lights/udp_socket.h"
#include "tests/support/local_udp_socket.h"

namespace {

class LightsSender : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStdout(); }
    void TearDown() override
    {
        // Closing comes before the capture ends, so anything it prints stays out of the test log.
        // It also runs for tests that never opened the lights.
        close_lights();
        // GoogleTest allows one stdout capture at a time, so one left open would abort the next
        // test's SetUp, and one already taken cannot be taken again.
        if (!printed_taken)
            testing::internal::GetCapturedStdout();
    }
    // Can be called once per capture; a second call needs a new CaptureStdout first.
    std::string printed()
    {
        printed_taken = true;
        return testing::internal::GetCapturedStdout();
    }

    LocalUdpSocket receiver;
    bool printed_taken = false;
};

// No datagram can take longer than this on the loopback interface.
constexpr int wait_ms = 200;

TEST_F(LightsSender, SendsTheWholeDatagramToTheConfiguredAddress)
{
    open_lights("127.0.0.1", receiver.port);
    send_lights(1.0f, 3.0f, 0.5f, 2.5f);
    ASSERT_EQ(receiver.receive(wait_ms), 152u);

    uint8_t expected[152];
    build_lights_datagram(1.0f, 3.0f, 0.5f, 2.5f, expected);
    EXPECT_EQ(std::memcmp(receiver.buffer, expected, sizeof expected), 0);
    LightsReading reading;
    ASSERT_EQ(check_lights_datagram(receiver.buffer, 152, &reading), "");
    EXPECT_EQ(format_lights_reading(reading), "front 200 200 200 back 186 147 104 left 100 100 100 right 93 73 52");
    EXPECT_EQ(printed(), "");
}

TEST_F(LightsSender, UsesTheLow16BitsOfThePort)
{
    // With a receiver on port 40000 this passes 236608, whose low 16 bits are 40000 again.
    open_lights("127.0.0.1", 3 * 65536 + receiver.port);
    send_lights(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(receiver.receive(wait_ms), 152u);
}

struct LightsOffCase {
    const char* name;
    const char* url;
    // A function, because the receiver's port is known only when the test runs.
    int32_t (*port)(uint16_t receiver_port);
    const char* line; // what is printed, "" for nothing
};

// Test names show the case, not its bytes.
void PrintTo(const LightsOffCase& c, std::ostream* out)
{
    *out << c.name;
}

int32_t zero_port(uint16_t)
{
    return 0;
}
// Aims at the live receiver, so an address that was accepted after all would deliver a datagram
// and fail the test.
int32_t same_port(uint16_t receiver_port)
{
    return receiver_port;
}

class LightsStayOff : public LightsSender, public testing::WithParamInterface<LightsOffCase> {};

TEST_P(LightsStayOff, NothingIsSentAndAtMostOneLineIsPrinted)
{
    const LightsOffCase& setting = GetParam();
    open_lights(setting.url, setting.port(receiver.port));
    // Several frames, so that a line repeated for each send would show.
    for (int frame = 0; frame < 3; ++frame)
        send_lights(1.0f, 1.0f, 1.0f, 1.0f);
    // Nothing arriving means this waits out the full wait_ms.
    EXPECT_EQ(receiver.receive(wait_ms), std::nullopt);
    EXPECT_EQ(printed(), setting.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LightsStayOff,
    testing::Values(LightsOffCase{"port_zero", "127.0.0.1", zero_port, ""},
                    // Negative ports whose low 16 bits name the receiver.
                    LightsOffCase{"negative_port", "127.0.0.1", [](uint16_t p) { return p - 65536; }, ""},
                    LightsOffCase{"very_negative_port", "127.0.0.1", [](uint16_t p) { return p - 65536 * 100; }, ""},
                    LightsOffCase{"host_name", "localhost", same_port,
                                  "lights: \"localhost\" is not a dotted-decimal IPv4 address; the lights stay off\n"},
                    LightsOffCase{"short_form", "127.1", same_port,
                                  "lights: \"127.1\" is not a dotted-decimal IPv4 address; the lights stay off\n"},
                    LightsOffCase{"empty_url", "", same_port,
                                  "lights: \"\" is not a dotted-decimal IPv4 address; the lights stay off\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The number of lines in `text` that start with `start`, and of all lines.
size_t lines_starting(const std::string& text, const std::string& start)
{
    size_t count = 0;
    size_t at = 0;
    // A final newline starts no further line: for "a\nb\n" the position goes 0, 2, 4 and the loop
    // ends after two lines. A last line without a newline is still counted.
    while (at < text.size()) {
        if (text.compare(at, start.size(), start) == 0)
            ++count;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return count;
}

// The start and end of the failure line; the error details between them are left unchecked.
const std::string failure_line = "sendto failed with error: ";
const std::string trying_on = "; the lights keep trying\n";

TEST_F(LightsSender, AFailedSendIsSaidOnceNotEveryFrame)
{
    // Port 65536 keeps 0 as its low 16 bits, and the kernel refuses to send
    // to port 0, every time.
    open_lights("127.0.0.1", 65536);
    for (int frame = 0; frame < 5; ++frame)
        send_lights(1.0f, 1.0f, 1.0f, 1.0f);
    const std::string said = printed();
    EXPECT_EQ(lines_starting(said, ""), 1u) << said;
    EXPECT_EQ(lines_starting(said, failure_line), 1u) << said;
    EXPECT_TRUE(said.ends_with(trying_on)) << said;
}

// An output of the test's own, aimed first where sends fail and then at the
// receiver, stands in for a network that goes away and comes back.
class LightsOutputAimed : public LightsSender {
protected:
    // A constructor cannot use ASSERT macros, so it throws, which GoogleTest reports as a failed
    // test.
    LightsOutputAimed()
    {
        long error = 0;
        output.socket_handle = udp_open_sender(&error);
        if (output.socket_handle == no_udp_socket)
            throw std::runtime_error("no sender socket");
    }
    ~LightsOutputAimed() override { udp_close(output.socket_handle); }

    // Changes only the destination, so whatever the output keeps about earlier sends carries over
    // from one call to the next.
    void send_frames(int frames, uint16_t port)
    {
        output.destination = {ipv4_loopback, port};
        uint8_t datagram[152];
        build_lights_datagram(1.0f, 3.0f, 0.5f, 2.5f, datagram);
        for (int frame = 0; frame < frames; ++frame)
            send_datagram(output, datagram);
    }

    LightsOutput output;
};

TEST_F(LightsOutputAimed, SendingAgainIsSaidOnceAndTheDatagramsArrive)
{
    constexpr uint16_t refused_port = 0;
    send_frames(4, refused_port);
    send_frames(3, receiver.port);
    for (int datagram = 0; datagram < 3; ++datagram)
        EXPECT_EQ(receiver.receive(wait_ms), 152u);
    // Three datagrams for three good frames: the four refused ones are not sent later.
    EXPECT_EQ(receiver.receive(wait_ms), std::nullopt);

    const std::string said = printed();
    EXPECT_EQ(said.find(failure_line), 0u) << said;
    // These two checks fix the order without knowing the error text: the first line ends with
    // trying_on, and the return line begins right after the first newline.
    EXPECT_EQ(said.find(trying_on) + trying_on.size(), said.find('\n') + 1) << said;
    EXPECT_EQ(said.find("lights: sending again after 4 failed datagrams\n"), said.find('\n') + 1) << said;
    EXPECT_EQ(lines_starting(said, ""), 2u) << said;
}

TEST_F(LightsOutputAimed, ALaterFailureOfAKindAlreadySaidPassesSilently)
{
    constexpr uint16_t refused_port = 0;
    send_frames(2, refused_port);
    send_frames(1, receiver.port);
    EXPECT_EQ(lines_starting(printed(), ""), 2u);

    // The first capture was ended by printed() above. Clearing the flag lets TearDown end this new
    // one if the test stops before reading it.
    testing::internal::CaptureStdout();
    printed_taken = false;
    send_frames(2, refused_port);
    send_frames(2, receiver.port);
    // The second outage has the same error as the first, so neither its failure nor its return is
    // said.
    EXPECT_EQ(printed(), "");
    // One datagram from the first round and two from the second.
    for (int datagram = 0; datagram < 3; ++datagram)
        EXPECT_EQ(receiver.receive(wait_ms), 152u);
}

} // namespace
