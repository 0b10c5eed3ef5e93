// SIGINT, SIGTERM and SIGHUP as the program takes them, each tried in a child
// process of its own: a handled signal leaves the default action behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/platform/stop_signals.h"

namespace {

// Says on standard error which request was seen, then ends normally.
[[noreturn]] void report_request_and_exit()
{
    // A null name means that no request was seen. It is printed as "none", which the cases with no
    // signal or an ignored one expect.
    const char* name = stop_request_name();
    std::fprintf(stderr, "request: %s\n", name ? name : "none");
    std::exit(0);
}

struct FirstSignalCase {
    const char* name;
    int signal; // 0: none is sent
    bool ignored_at_start;
    const char* reported;
};

// GoogleTest finds this by the argument's namespace and prints a failing case by its name instead
// of as raw bytes.
void PrintTo(const FirstSignalCase& c, std::ostream* out)
{
    *out << c.name;
}

const FirstSignalCase first_signal_cases[] = {
    {"none", 0, false, "request: none"},
    {"sigint", SIGINT, false, "request: SIGINT"},
    {"sigterm", SIGTERM, false, "request: SIGTERM"},
    {"sighup", SIGHUP, false, "request: SIGHUP"},
    {"sigint_ignored_at_start", SIGINT, true, "request: none"},
};

class FirstStopSignal : public testing::TestWithParam<FirstSignalCase> {};

TEST_P(FirstStopSignal, IsNamedAndTheProcessGoesOn)
{
    const FirstSignalCase& setting = GetParam();
    // The statement runs in a child process, so neither SIG_IGN nor the handlers reach the test's
    // own process. SIG_IGN has to be set before watch_stop_signals(), or the signal would not
    // count as ignored at the start. raise() returns only after a handler has run, so the request
    // can be read straight away.
    EXPECT_EXIT(
        {
            if (setting.ignored_at_start)
                std::signal(setting.signal, SIG_IGN);
            watch_stop_signals();
            if (setting.signal != 0)
                std::raise(setting.signal);
            report_request_and_exit();
        },
        testing::ExitedWithCode(0), setting.reported);
}

INSTANTIATE_TEST_SUITE_P(Signals, FirstStopSignal, testing::ValuesIn(first_signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SecondSignalCase {
    const char* name;
    int first;
    int second;
};

void PrintTo(const SecondSignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// The mixed pairs show that the second signal need not repeat the first.
const SecondSignalCase second_signal_cases[] = {
    {"sigint_twice", SIGINT, SIGINT},         {"sigterm_twice", SIGTERM, SIGTERM},
    {"sigint_then_sigterm", SIGINT, SIGTERM}, {"sigterm_then_sigint", SIGTERM, SIGINT},
    {"sighup_then_sigint", SIGHUP, SIGINT},   {"sigterm_then_sighup", SIGTERM, SIGHUP},
};

class SecondStopSignal : public testing::TestWithParam<SecondSignalCase> {};

TEST_P(SecondStopSignal, EndsTheProcessAtOnce)
{
    const SecondSignalCase& setting = GetParam();
    // The first raise() has to return for the second to be reached. The child must then die of the
    // second signal itself: reaching report_request_and_exit() would end it with status 0 and fail
    // the case.
    EXPECT_EXIT(
        {
            watch_stop_signals();
            std::raise(setting.first);
            std::raise(setting.second);
            report_request_and_exit();
        },
        testing::KilledBySignal(setting.second), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondStopSignal, testing::ValuesIn(second_signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
