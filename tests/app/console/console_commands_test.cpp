// A command's JSON read into a command, or refused with its reason; and the
// time of a values request.
#include "app/console/console_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

namespace {

// The body is what goes to the parser, and the other two fields are what must come out. A command
// that takes no seconds is listed with 0.0, so the parser has to leave that field at zero instead
// of leaving it unset.
struct TakenCase {
    const char* body;
    ConsoleCommandKind kind;
    double seconds;
};

// The rows vary what must not matter: the order of the keys, white space around the object, and
// whole against decimal numbers. Both ends of the production are taken by seek_to, 0 as well as
// 122, while seek_by also takes a negative step.
const TakenCase taken_cases[] = {
    {R"({"command": "toggle_pause"})", ConsoleCommandKind::toggle_pause, 0.0},
    {R"({"command": "pause"})", ConsoleCommandKind::pause, 0.0},
    {R"({"command": "resume"})", ConsoleCommandKind::resume, 0.0},
    {R"({"command": "restart"})", ConsoleCommandKind::restart, 0.0},
    {R"({"command": "seek_by", "seconds": -5})", ConsoleCommandKind::seek_by, -5.0},
    // Any finite number: the result is kept within the production later.
    {R"({"command": "seek_by", "seconds": 1000.5})", ConsoleCommandKind::seek_by, 1000.5},
    {R"({"seconds": 30, "command": "seek_by"})", ConsoleCommandKind::seek_by, 30.0},
    {R"({"command": "seek_to", "seconds": 61.0})", ConsoleCommandKind::seek_to, 61.0},
    {R"({"command": "seek_to", "seconds": 0})", ConsoleCommandKind::seek_to, 0.0},
    {R"({"command": "seek_to", "seconds": 122})", ConsoleCommandKind::seek_to, 122.0},
    {" \n{\"command\":\"pause\"}\t", ConsoleCommandKind::pause, 0.0},
    {R"({"command": "loop_off"})", ConsoleCommandKind::loop_off, 0.0},
};

TEST(ConsoleCommands, WellFormedCommandsAreTaken)
{
    for (const TakenCase& taken : taken_cases) {
        SCOPED_TRACE(taken.body);
        const ParsedCommand parsed = parse_console_command(taken.body);
        // This has to stop the test on failure, because std::get on the alternative not held
        // throws. The message after it is evaluated only when the assertion fails, which is when
        // the variant holds the reason.
        ASSERT_TRUE(std::holds_alternative<ConsoleCommand>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<ConsoleCommand>(parsed).kind, taken.kind);
        // Exact comparison works here because numbers such as -5, 1000.5 and 61 have an exact
        // double.
        EXPECT_EQ(std::get<ConsoleCommand>(parsed).seconds, taken.seconds);
    }
}

// The body is a std::string with its own length because some bodies hold a NUL, where a plain C
// string would end.
struct RefusedCase {
    std::string body;
    const char* reason; // part of it
};

// The lengths 21 and 43 count the NUL: the pause object has 20 characters, so 21 ends on the NUL,
// and 43 adds the 22 of a second object. Both must be refused, though the text before the NUL
// would be taken alone. The byte ff cannot occur in UTF-8. A loop's ends are strictly ordered, so
// 16 to 16 is refused like 24 to 16, and 122.5 lies past the end.
const RefusedCase refused_cases[] = {
    {"", "not JSON"},
    {"{", "not JSON"},
    {R"({"command": "pause",})", "not JSON"},
    {"{\"command\": \"pause\"}{}", "not JSON"},
    {std::string("{\"command\": \"pause\"}\0", 21), "not JSON"},
    {std::string("{\"command\": \"pause\"}\0{\"command\": \"restart\"}", 43), "not JSON"},
    {"[]", "not a JSON object"},
    {"\"pause\"", "not a JSON object"},
    {"null", "not a JSON object"},
    {"{}", "\"command\" is missing"},
    {R"({"command": 3})", "not a string"},
    {R"({"command": "stop"})", "unknown command \"stop\""},
    {R"({"command": "PAUSE"})", "unknown command"},
    {R"({"command": "pause", "seconds": 3})", "unknown key \"seconds\" for pause"},
    {R"({"command": "seek_by", "seconds": 3, "speed": 2})", "unknown key \"speed\""},
    {R"({"command": "seek_by"})", "seek_by needs \"seconds\", a number"},
    {R"({"command": "seek_by", "seconds": "5"})", "needs \"seconds\", a number"},
    {R"({"command": "seek_by", "seconds": null})", "needs \"seconds\", a number"},
    {R"({"command": "seek_by", "seconds": true})", "needs \"seconds\", a number"},
    {R"({"command": "seek_by", "seconds": 1e999})", ""},
    {R"({"command": "seek_to", "seconds": -0.5})", "outside the production (0 to 122 s)"},
    {R"({"command": "seek_to", "seconds": 122.001})", "outside the production"},
    {R"({"command": "seek_to", "seconds": NaN})", "not JSON"},
    {"{\"command\": \"pa\xffuse\"}", "not JSON"},
    {R"({"command": "loop", "from": 16})", "loop needs \"from\" and \"to\""},
    {R"({"command": "loop", "to": 16})", "loop needs"},
    {R"({"command": "loop", "from": 24, "to": 16})", "0 <= from < to <= 122"},
    {R"({"command": "loop", "from": 16, "to": 16})", "0 <= from < to <= 122"},
    {R"({"command": "loop", "from": -1, "to": 16})", "0 <= from < to <= 122"},
    {R"({"command": "loop", "from": 16, "to": 122.5})", "0 <= from < to <= 122"},
    {R"({"command": "loop", "from": "16", "to": 24})", "loop needs"},
    {R"({"command": "loop", "from": 16, "to": 1e999})", ""},
    {R"({"command": "loop", "from": 16, "to": 24, "seconds": 3})", "unknown key \"seconds\" for loop"},
    {R"({"command": "loop_off", "from": 3})", "unknown key \"from\" for loop_off"},
    {R"({"command": "seek_to", "seconds": 3, "to": 5})", "unknown key \"to\""},
};

TEST(ConsoleCommands, EverythingElseIsRefusedWithItsReason)
{
    for (const RefusedCase& refused : refused_cases) {
        SCOPED_TRACE(refused.body);
        const ParsedCommand parsed = parse_console_command(refused.body);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        // The reason is searched for as a part, so a row can give just the words that matter:
        // "unknown command" is enough for PAUSE.
        EXPECT_NE(std::get<std::string>(parsed).find(refused.reason), std::string::npos)
            << std::get<std::string>(parsed);
        // A reason must fit on one line, also when it comes from a JSON syntax error.
        EXPECT_EQ(std::get<std::string>(parsed).find('\n'), std::string::npos);
    }
}

TEST(ConsoleCommands, ALoopTakesItsStretch)
{
    // The elements of the braced list must have one type, here a tuple of a C string and two
    // doubles. That is why the expected ends are written 0.0 and 122.0 even where the JSON has 0
    // and 122.
    for (const auto& [body, from, to] : {std::tuple{R"({"command": "loop", "from": 16.0, "to": 24.0})", 16.0, 24.0},
                                         std::tuple{R"({"to": 122, "command": "loop", "from": 0})", 0.0, 122.0}}) {
        SCOPED_TRACE(body);
        const ParsedCommand parsed = parse_console_command(body);
        ASSERT_TRUE(std::holds_alternative<ConsoleCommand>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<ConsoleCommand>(parsed).kind, ConsoleCommandKind::loop);
        // A loop has no start field of its own: its start travels in seconds, and its end in to.
        EXPECT_EQ(std::get<ConsoleCommand>(parsed).seconds, from);
        EXPECT_EQ(std::get<ConsoleCommand>(parsed).to, to);
    }
}

TEST(ConsoleCommands, ValuesTimeIsAPlainDecimalWithinTheProduction)
{
    const struct {
        const char* text;
        double seconds;
    } taken[] = {{"0", 0.0}, {"12.5", 12.5}, {"122", 122.0}, {".5", 0.5}, {"+3", 3.0}};
    for (const auto& time : taken) {
        SCOPED_TRACE(time.text);
        // The optional must hold a value before the next line dereferences it, so a refusal ends
        // the test here.
        ASSERT_TRUE(parse_console_time(time.text).has_value());
        EXPECT_EQ(*parse_console_time(time.text), time.seconds);
    }
    // A general number parser would take 1e1, 0x10, inf and nan, so these pin the plain decimal
    // form. 12,5 and 1 2 start with a valid number and are still refused: the whole text has to be
    // the number. 122.5 is well formed but past the end.
    for (const char* text : {"", "-1", "122.5", "1e1", "0x10", "inf", "nan", "12,5", "twelve", "1 2"}) {
        EXPECT_FALSE(parse_console_time(text).has_value()) << text;
    }
}

} // namespace
