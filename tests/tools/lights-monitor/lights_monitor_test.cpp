/*
 * Tests the lights monitor in two halves: how its command line is read into MonitorOptions, and
 * what it prints and returns for datagrams it receives. The argument half runs one table through a
 * parameterised test, where a row either gives the expected options or a part of the error
 * message. The second half sends datagrams to a local socket first and then calls run_monitor on
 * that socket, so the input is already queued and the output can be compared as a whole. The
 * result is 0 when the requested number arrived and were good, and 1 after a bad datagram or a
 * timeout.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "lights/lights_packet.h"
#include "tests/support/local_udp_socket.h"
#include "tools/lights-monitor/lights_monitor.h"

namespace {

// A row with an empty problem is compared with expected; for a refused row expected is not looked
// at.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* problem; // "" when the line is accepted
    MonitorOptions expected;
};

// Test names show the case, not its bytes.
void PrintTo(const ArgumentsCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* port_problem = "the port must be a decimal number from 1 to 65535, or 0 for any free port";

// The options are listed as port, count, summary, timeout. Port 0 is a valid request, so the
// parser cannot use 0 to mean that no port was given: "--summary" alone must be refused while "0"
// is accepted. The number of twenty nines is too large even for 64 bits and must get the same
// message as 65536.
const ArgumentsCase argument_cases[] = {
    {"port_only", {"9000"}, "", {9000, 0, false, 0.0}},
    {"lowest_port", {"1"}, "", {1, 0, false, 0.0}},
    {"highest_port", {"65535"}, "", {65535, 0, false, 0.0}},
    {"any_free_port", {"0"}, "", {0, 0, false, 0.0}},
    {"everything", {"--summary", "0", "--count", "5", "--timeout", "2.5"}, "", {0, 5, true, 2.5}},
    {"no_port", {"--summary"}, "the port is missing", {}},
    {"port_too_large", {"65536"}, port_problem, {}},
    {"port_far_too_large", {"99999999999999999999"}, port_problem, {}},
    {"port_not_a_number", {"90x"}, port_problem, {}},
    {"port_a_word", {"abc"}, port_problem, {}},
    {"port_empty", {""}, port_problem, {}},
    {"port_in_hex", {"0x10"}, port_problem, {}},
    {"port_with_a_blank", {" 5"}, port_problem, {}},
    {"port_with_a_plus", {"+5"}, port_problem, {}},
    // Once taken as "no port yet", and the next number was listened on.
    {"negative_port_then_another", {"-1", "9001"}, port_problem, {}},
    {"two_ports", {"1", "2"}, "unexpected argument \"2\"", {}},
    {"count_without_number", {"1", "--count"}, "--count needs a whole number greater than 0", {}},
    {"count_zero", {"1", "--count", "0"}, "--count needs a whole number greater than 0", {}},
    {"negative_timeout", {"1", "--timeout", "-1"}, "--timeout needs a number of seconds", {}},
    {"unknown_option", {"1", "--verbose"}, "unexpected argument \"--verbose\"", {}},
};

class MonitorArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(MonitorArguments, AreReadOrRefused)
{
    const ArgumentsCase& c = GetParam();
    MonitorOptions options;
    // No row expects 4242, so finding it afterwards proves that a refused line left the caller's
    // options alone, even where a valid port came before the mistake, as in "1 --count".
    options.port = 4242;
    const std::string problem = parse_monitor_arguments(c.arguments, &options);
    if (*c.problem == '\0') {
        ASSERT_EQ(problem, "");
        EXPECT_EQ(options.port, c.expected.port);
        EXPECT_EQ(options.count, c.expected.count);
        EXPECT_EQ(options.summary, c.expected.summary);
        EXPECT_EQ(options.timeout_seconds, c.expected.timeout_seconds);
    } else {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "not one line: " << problem;
        EXPECT_EQ(options.port, 4242) << "refused arguments changed the options";
    }
}

// gtest needs these names to be unique and made of letters, digits and underscores, which is why
// the table spells them that way.
INSTANTIATE_TEST_SUITE_P(Lines, MonitorArguments, testing::ValuesIn(argument_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A monitor socket on 127.0.0.1 with datagrams already waiting in it.
class MonitorRun : public testing::Test {
protected:
    MonitorRun()
    {
        long error = 0;
        sender = udp_open(&error);
        // Throws because gtest's fatal assertions return from the function and cannot be used in a
        // constructor. The destructor does not run in that case, and there is no sender to close.
        if (sender == no_udp_socket)
            throw std::runtime_error("no socket");
    }
    ~MonitorRun() override { udp_close(sender); }
    // A null pointer with size 0 sends an empty datagram, which UDP delivers like any other. The
    // assertion leaves this helper only; the calling test goes on, marked as failed.
    void send(const uint8_t* bytes, size_t size)
    {
        int error = 0;
        ASSERT_TRUE(udp_send(sender, {ipv4_loopback, listener.port}, bytes, size, &error));
    }
    void send_lights_values(float front, float back, float left, float right)
    {
        uint8_t bytes[152];
        build_lights_datagram(front, back, left, right, bytes);
        send(bytes, sizeof bytes);
    }
    // Takes the arguments through the real parser, which insists on a port, so callers pass "0".
    // The datagrams come from the socket already open in listener, whatever port the options name.
    int run(std::vector<std::string> arguments, std::string* output)
    {
        MonitorOptions options;
        EXPECT_EQ(parse_monitor_arguments(arguments, &options), "");
        std::ostringstream out;
        const int status = run_monitor(listener.handle, options, out);
        *output = out.str();
        return status;
    }

    LocalUdpSocket listener;
    UdpHandle sender = no_udp_socket;
};

// The bad datagram takes up one of the three counted and does not stop the run: the third is still
// printed, and the status alone remembers the failure. Up to 1.0 the colour is grey at 200 times
// the value, so 0.5 gives 100. The value 2.5 gives half the colour of 3.0 with fractions cut off:
// 147 / 2 = 73.5 becomes 73.
TEST_F(MonitorRun, PrintsOneLinePerDatagramAndFailsOnABadOne)
{
    send_lights_values(1.0f, 3.0f, 0.5f, 2.5f);
    const uint8_t junk[10] = {};
    send(junk, sizeof junk);
    send_lights_values(0.0f, 0.0f, 0.0f, 4.0f);
    std::string output;
    EXPECT_EQ(run({"0", "--count", "3", "--timeout", "5"}, &output), 1);
    EXPECT_EQ(output, "front 200 200 200 back 186 147 104 left 100 100 100 right 93 73 52\n"
                      "bad datagram: 10 bytes, expected 152\n"
                      "front 0 0 0 back 0 0 0 left 0 0 0 right 116 38 208\n");
}

TEST_F(MonitorRun, CountsAndReportsAnEmptyDatagramAsBad)
{
    send_lights_values(1.0f, 1.0f, 1.0f, 1.0f);
    // An empty datagram makes a receive call return 0 bytes, which must not be taken for nothing
    // received or for the end of the input.
    send(nullptr, 0);
    std::string output;
    EXPECT_EQ(run({"0", "--count", "2", "--timeout", "5"}, &output), 1);
    EXPECT_EQ(output, "front 200 200 200 back 200 200 200 left 200 200 200 right 200 200 200\n"
                      "bad datagram: 0 bytes, expected 152\n");
}

TEST_F(MonitorRun, SummaryCountsAnEmptyDatagramAsBad)
{
    send_lights_values(0.25f, 0.0f, 0.0f, 0.0f);
    send(nullptr, 0);
    send(nullptr, 0);
    std::string output;
    EXPECT_EQ(run({"0", "--count", "3", "--summary", "--timeout", "5"}, &output), 1);
    // The colours are those of the last good datagram, although two bad ones came after it.
    EXPECT_EQ(output, "summary: 3 datagrams, 2 bad, last front 50 50 50 back 0 0 0 left 0 0 0 right 0 0 0\n");
}

TEST_F(MonitorRun, SummarisesWhenAsked)
{
    for (int i = 0; i < 3; ++i)
        send_lights_values(0.25f, 0.0f, 0.0f, 0.0f);
    std::string output;
    // The timeout of 5 seconds is a limit, not a wait: the run ends as soon as the third datagram
    // is counted.
    EXPECT_EQ(run({"0", "--count", "3", "--summary", "--timeout", "5"}, &output), 0);
    EXPECT_EQ(output, "summary: 3 datagrams, 0 bad, last front 50 50 50 back 0 0 0 left 0 0 0 right 0 0 0\n");
}

TEST_F(MonitorRun, GivesUpAtTheTimeoutWhenTooFewArrive)
{
    send_lights_values(1.0f, 1.0f, 1.0f, 1.0f);
    std::string output;
    // The one datagram that came was good, but fewer than asked for is a failure in itself. It is
    // printed before the timeout message, so partial output is not lost.
    EXPECT_EQ(run({"0", "--count", "2", "--timeout", "0.3"}, &output), 1);
    EXPECT_EQ(output, "front 200 200 200 back 200 200 200 left 200 200 200 right 200 200 200\n"
                      "lights-monitor: timed out after 0.3 s with 1 datagrams\n");
}

} // namespace
