/*
 * Reads the monitor's command line, then receives lights datagrams in a loop, checks each one and
 * prints either a line for it or a summary every second. The loop waits for only a short time at
 * once, so that the clock is looked at even when nothing arrives. One tally carries the counts
 * from the datagram reports to the summaries and on to the exit status.
 */
#include "tools/lights-monitor/lights_monitor.h"

#include <chrono>
#include <charconv>
#include <vector>

#include "lights/lights_datagram_check.h"

namespace {

using Clock = std::chrono::steady_clock;

// Large enough for any UDP payload, so an oversized datagram is measured.
constexpr size_t receive_capacity = 65536;
// The longest single wait for a datagram, and so about how late a summary or a timeout can be when
// the line is quiet.
constexpr int poll_interval_ms = 100;
constexpr unsigned long max_port = 65535;

template <typename Number>
bool parse_number(const std::string& text, Number* value)
{
    // The whole text has to be used up: "12x" stops at the x and fails, as do an empty text and a
    // number too large for the type. The value may have been written even when the result is
    // false.
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && stop == end;
}

// Decimal digits only: no sign, no blanks, no base prefix.
bool parse_port(const std::string& text, int* port)
{
    // Tested first so that only digits reach the number parser. The port is written only on
    // success.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = 0;
    // 65536 parses but is over the limit, while a number too long for unsigned long already fails
    // in parse_number.
    if (!parse_number(text, &value) || value > max_port)
        return false;
    *port = static_cast<int>(value);
    return true;
}

// The two plain counts run over the whole stay and decide when to stop and the exit status. The
// per-second ones are set back after each regular summary.
struct Tally {
    long received = 0;
    long bad = 0;
    long bad_this_second = 0;
    long received_this_second = 0;
    // Kept across summaries, so a second without a good datagram still shows the last one seen.
    std::string last_good;
};

void print_summary(std::ostream& out, const Tally& tally)
{
    // Leaves the counts alone; the loop resets them. endl flushes, so a program reading through a
    // pipe gets the line at once.
    out << "summary: " << tally.received_this_second << " datagrams, " << tally.bad_this_second << " bad, last "
        << (tally.last_good.empty() ? std::string("none") : tally.last_good) << std::endl;
}

void report_datagram(std::ostream& out, const MonitorOptions& options, Tally& tally, const uint8_t* data, size_t size)
{
    LightsReading reading;
    const std::string problem = check_lights_datagram(data, size, &reading);
    // Counted before the summary check below, as --count and the summaries depend on it in both
    // modes.
    ++tally.received;
    ++tally.received_this_second;
    if (problem.empty()) {
        tally.last_good = format_lights_reading(reading);
    } else {
        ++tally.bad;
        ++tally.bad_this_second;
    }
    if (options.summary)
        return;
    if (problem.empty())
        out << tally.last_good << std::endl;
    else
        out << "bad datagram: " << problem << std::endl;
}

} // namespace

std::string parse_monitor_arguments(const std::vector<std::string>& arguments, MonitorOptions* options)
{
    // Filled on the side and copied out only at the end, so the caller's options stay as they were
    // when an argument is wrong.
    MonitorOptions parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool has_value = i + 1 < arguments.size();
        if (argument == "--summary") {
            parsed.summary = true;
        } else if (argument == "--count") {
            // The index moves on to the value only if there is one, as has_value is tested first.
            if (!has_value || !parse_number(arguments[++i], &parsed.count) || parsed.count <= 0)
                return "--count needs a whole number greater than 0";
        } else if (argument == "--timeout") {
            // Written as "not greater than 0" so that "nan", which parses as a number, is refused
            // too.
            if (!has_value || !parse_number(arguments[++i], &parsed.timeout_seconds) || !(parsed.timeout_seconds > 0.0))
                return "--timeout needs a number of seconds greater than 0";
        } else if (parsed.port < 0 && argument.rfind("--", 0) != 0) {
            // Only the first argument without a leading "--" is taken as the port; a second falls
            // through to the error below. "-5" does come here and is refused as a port.
            if (!parse_port(argument, &parsed.port))
                return "the port must be a decimal number from 1 to 65535, or 0 for any free port, not \"" + argument +
                       "\"";
        } else {
            return "unexpected argument \"" + argument + "\"";
        }
    }
    if (parsed.port < 0)
        return "the port is missing";
    *options = parsed;
    return {};
}

int run_monitor(UdpHandle socket, const MonitorOptions& options, std::ostream& out)
{
    std::vector<uint8_t> buffer(receive_capacity);
    Tally tally;
    const Clock::time_point start = Clock::now();
    Clock::time_point next_summary = start + std::chrono::seconds(1);
    const auto timeout = std::chrono::duration<double>(options.timeout_seconds);
    bool timed_out = false;
    while (options.count == 0 || tally.received < options.count) {
        const Clock::time_point now = Clock::now();
        // Looked at before each wait, so the timeout ends the run even while datagrams keep
        // coming.
        if (options.timeout_seconds > 0.0 && now - start >= timeout) {
            timed_out = true;
            break;
        }
        if (options.summary && now >= next_summary) {
            print_summary(out, tally);
            tally.received_this_second = tally.bad_this_second = 0;
            // Steps from the planned time and not from now, so lateness does not add up: a summary
            // printed at 1.08 s is followed by one due at 2 s, not 2.08 s. After a long stall the
            // missed ones follow one per pass.
            next_summary += std::chrono::seconds(1);
        }
        int error = 0;
        size_t size = 0;
        const UdpReceived received = udp_receive(socket, buffer.data(), buffer.size(), poll_interval_ms, &size, &error);
        if (received == UdpReceived::failed) {
            out << "lights-monitor: receiving failed: " << udp_error_text(error) << std::endl;
            return 1;
        }
        // An empty datagram counts as one too, and a bad one.
        if (received == UdpReceived::datagram)
            report_datagram(out, options, tally, buffer.data(), size);
    }
    // The last, unfinished second gets its line only if something arrived in it.
    if (options.summary && tally.received_this_second > 0)
        print_summary(out, tally);
    if (timed_out)
        out << "lights-monitor: timed out after " << options.timeout_seconds << " s with " << tally.received
            << " datagrams" << std::endl;
    // Running out of time is a failure only when a count was asked for. With --timeout alone the
    // status depends on bad datagrams only.
    const bool count_missed = timed_out && options.count > 0;
    return (tally.bad > 0 || count_missed) ? 1 : 0;
}
