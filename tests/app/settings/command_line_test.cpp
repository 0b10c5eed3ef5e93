// The command line as the parser reads it: no options is the show, the
// render options give what they say, and anything the parser cannot take
// gives one line and the usage status.
#include "app/settings/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a program name in front, as argv has one, so tests list only what a user would type. No
// null pointer follows the last argument, so the count alone marks the end.
CommandLine parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zarmun");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, NoOptionsIsTheShow)
{
    const CommandLine line = parse({});
    EXPECT_EQ(line.mode, RunMode::show);
    // Text is for lines that are printed before ending, so a show has none.
    EXPECT_TRUE(line.text.empty());
}

TEST(CommandLine, RenderOptionsAreTakenAsGiven)
{
    const CommandLine line = parse(
        {"--render", "out.mp4", "--fps", "25", "--size", "640x360", "--from", "1.5", "--to", "3", "--lights-strip"});
    EXPECT_EQ(line.mode, RunMode::render_video);
    EXPECT_EQ(line.outputPath, "out.mp4");
    EXPECT_EQ(line.fps, 25);
    EXPECT_EQ(line.size, "640x360");
    // Reading an empty optional is undefined, so the test has to stop here if either value is
    // missing.
    ASSERT_TRUE(line.from.has_value());
    ASSERT_TRUE(line.to.has_value());
    EXPECT_EQ(*line.from, 1.5);
    EXPECT_EQ(*line.to, 3.0);
    EXPECT_TRUE(line.lightsStrip);
}

// The parser leaves these empty instead of filling in defaults, which lets check_render tell that
// nothing was asked for and choose 60 frames a second, the window size and the whole production.
TEST(CommandLine, UnsetRenderOptionsStayUnset)
{
    const CommandLine line = parse({"--render", "out.mp4"});
    EXPECT_FALSE(line.fps.has_value());
    EXPECT_TRUE(line.size.empty());
    EXPECT_FALSE(line.from.has_value());
    EXPECT_FALSE(line.to.has_value());
    EXPECT_FALSE(line.lightsStrip);
}

TEST(CommandLine, ShowOptionsAreTakenAsGiven)
{
    // The start time is one of the options shared by the show and a video render, so it must not
    // need --render here.
    const CommandLine line = parse({"--from", "90.5", "--rehearse", "--loop"});
    EXPECT_EQ(line.mode, RunMode::show);
    ASSERT_TRUE(line.from.has_value());
    EXPECT_EQ(*line.from, 90.5);
    EXPECT_TRUE(line.rehearse);
    EXPECT_TRUE(line.loop);
    EXPECT_FALSE(parse({}).rehearse);
    EXPECT_FALSE(parse({}).loop);
}

TEST(CommandLine, ConsoleTakesAnAddressAPortAndAToken)
{
    // A port alone means the local address, 127.0.0.1. The ports 1 and 65535 are the two limits,
    // and 08080 must read as decimal 8080 in spite of its leading zero. Without --console-token
    // the token stays empty.
    const struct {
        std::vector<const char*> arguments;
        const char* address;
        int port;
        const char* token;
    } cases[] = {
        {{"--console", "8080"}, "127.0.0.1", 8080, ""},
        {{"--console", "1"}, "127.0.0.1", 1, ""},
        {{"--console", "0.0.0.0:65535"}, "0.0.0.0", 65535, ""},
        {{"--rehearse", "--console", "192.168.1.20:9000", "--console-token", "A-z_0.9~"},
         "192.168.1.20",
         9000,
         "A-z_0.9~"},
        {{"--from", "3", "--loop", "--console", "127.0.0.1:08080"}, "127.0.0.1", 8080, ""},
    };
    for (const auto& given : cases) {
        const CommandLine line = parse(given.arguments);
        // A refusal changes the mode and puts its reason in text, so printing the text explains
        // the failure.
        ASSERT_EQ(line.mode, RunMode::show) << line.text;
        ASSERT_TRUE(line.console.has_value());
        EXPECT_EQ(line.console->address, given.address);
        EXPECT_EQ(line.console->port, given.port);
        EXPECT_EQ(line.console->token, given.token);
    }
    EXPECT_FALSE(parse({"--rehearse"}).console.has_value());
}

TEST(CommandLine, StillTakesATimeAndAFile)
{
    // This option takes two values, the time first and then the file, and other options may follow
    // them.
    const CommandLine line = parse({"--still", "30.25", "frame.png", "--size", "425x225"});
    EXPECT_EQ(line.mode, RunMode::render_still);
    EXPECT_EQ(line.stillSeconds, 30.25);
    EXPECT_EQ(line.outputPath, "frame.png");
    EXPECT_EQ(line.size, "425x225");
}

// Spaces around a number make no difference, on either side.
TEST(CommandLine, NumbersAreDecimalWithOrWithoutSpaces)
{
    // The same text goes through both number readers, seconds and whole numbers. A leading zero or
    // plus sign must not change the value. The mode is checked first because a refused line need
    // not hold the values read below.
    for (const char* text : {"5", "  5", "5  ", "\t5 ", "+5", "05"}) {
        const CommandLine line = parse({"--render", "a.mp4", "--from", text, "--fps", text});
        ASSERT_EQ(line.mode, RunMode::render_video) << "\"" << text << "\": " << line.text;
        EXPECT_EQ(*line.from, 5.0) << text;
        EXPECT_EQ(*line.fps, 5) << text;
    }
    // A decimal point is for seconds only; the frame rate must be whole. Digits may be left out on
    // one side of the point, as in 5. and .5.
    for (const char* text : {"5.", "5.0", " 5.00 "}) {
        EXPECT_EQ(*parse({"--from", text}).from, 5.0) << text;
    }
    EXPECT_EQ(*parse({"--from", ".5"}).from, 0.5);
}

// Help was asked for, so it ends with status 0 and is not marked as an error, unlike a refusal,
// which ends the same way with the usage status.
TEST(CommandLine, HelpNamesEveryOptionOnStandardOutput)
{
    const CommandLine line = parse({"--help"});
    EXPECT_EQ(line.mode, RunMode::print_and_end);
    EXPECT_EQ(line.status, 0);
    EXPECT_FALSE(line.textIsError);
    for (const char* option : {"--help", "--version", "--render", "--still", "--fps", "--size", "--from", "--to",
                               "--lights-strip", "--rehearse", "--loop", "--console", "--console-token"}) {
        EXPECT_NE(line.text.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, VersionIsOneLine)
{
    const CommandLine line = parse({"--version"});
    EXPECT_EQ(line.mode, RunMode::print_and_end);
    EXPECT_EQ(line.status, 0);
    EXPECT_EQ(line.text, "zarmun 1.0\n");
}

// One refused command line. The expected part must not be empty, because an empty string is found
// in any text.
struct RefusedCase {
    const char* name;
    std::vector<const char*> arguments;
    const char* said; // part of the one line
};

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

// Shared by the table of refusals and the console tests, so each refusal is held to the same mode,
// status and single line.
void expect_refused(const CommandLine& line, const std::string& said)
{
    EXPECT_EQ(line.mode, RunMode::print_and_end);
    EXPECT_EQ(line.status, usage_status);
    EXPECT_TRUE(line.textIsError);
    EXPECT_NE(line.text.find(said), std::string::npos) << line.text;
    // The first newline must also be the last character: "abc\n" has it at 3, which is 4 - 1. For
    // an empty text both sides come out as npos, and it is the search above that fails.
    EXPECT_EQ(line.text.find('\n'), line.text.size() - 1) << "not one line: " << line.text;
}

TEST_P(RefusedCommandLine, GivesOneLineAndTheUsageStatus)
{
    expect_refused(parse(GetParam().arguments), GetParam().said);
}

// Only a dotted IPv4 address (each number up to 255) and a port of 1..65535.
TEST(CommandLine, ConsoleAddressesAreRefusedInOneLine)
{
    // These fail on their form, before any range is looked at. Spaces are not trimmed here as they
    // are around plain numbers, and six digits are too many for a port, so 123456 is refused
    // differently from 99999 below.
    for (const char* text : {"http", "localhost:8080", "[::1]:8080", "10.0.1:80", "127.0.0.1", "127.0.0.1:", " 8080",
                             "123456", "-1", "8080 "}) {
        // Failures are reported inside expect_refused, so the trace is what tells which text was
        // being tried.
        SCOPED_TRACE(text);
        expect_refused(parse({"--console", text}), "--console: \"" + std::string(text) + "\" is not [ADDRESS:]PORT");
    }
    for (const char* port : {"0", "65536", "99999"}) {
        expect_refused(parse({"--console", port}), std::string("--console: port ") + port + " is outside 1..65535");
    }
    // The form is right but 256 is over 255, so the message quotes the address alone, without its
    // port.
    expect_refused(parse({"--console", "192.168.1.256:80"}), "--console: \"192.168.1.256\" is not an IPv4 address");
}

// A token travels in URLs as it is.
TEST(CommandLine, ConsoleTokensOfOtherCharactersAreRefused)
{
    // Space, '&', '/' and '%' would need escaping or would change the meaning of a URL, the
    // accented letter is not ASCII, and the empty token falls short of the minimum of one
    // character.
    for (const char* token : {"", "a b", "a&token=b", "a/b", "ä", "a%20b"}) {
        SCOPED_TRACE(token);
        expect_refused(parse({"--console", "8080", "--console-token", token}),
                       "--console-token: 1 to 256 letters, digits, '-', '.', '_' or '~' are needed");
    }
    // One character over the limit of 256. The temporary string lives until the whole statement
    // ends, so its pointer stays valid throughout the parse.
    expect_refused(parse({"--console", "8080", "--console-token", std::string(257, 'a').c_str()}), "--console-token");
}

// Some rows pair an option with a mode it doesn't fit, and the text looked for is often the other
// option in the conflict. Others give numbers that C's own readers would take, such as 0x10, 1e1
// and inf, but that are not plain decimals here. Blanks are trimmed first, so a value of two
// spaces counts as empty. A show's start time is held to 0 to 122 s by the parser itself.
const RefusedCase refused_cases[] = {
    {"UnknownOption", {"--bogus"}, "--bogus"},
    {"StrayArgument", {"film.mp4"}, "film.mp4"},
    {"RenderWithoutFile", {"--render"}, "--render"},
    {"StillWithoutFile", {"--still", "3"}, "--still"},
    {"StillTimeNotANumber", {"--still", "soon", "a.png"}, "soon"},
    {"FpsNotANumber", {"--render", "a.mp4", "--fps", "fast"}, "fast"},
    {"FromNotANumber", {"--render", "a.mp4", "--from", "start"}, "start"},
    {"FpsWithoutRender", {"--fps", "30"}, "--render"},
    {"ShowFromBeyondTheEnd", {"--from", "130"}, "--from 130 is outside the production (0 to 122 s)"},
    {"ShowFromBeforeTheStart", {"--rehearse", "--from", "-1"}, "--from -1 is outside the production"},
    {"ToWithoutRender", {"--to", "3"}, "--render"},
    {"RehearseAndRender", {"--rehearse", "--render", "a.mp4"}, "--render"},
    {"LoopAndStill", {"--loop", "--still", "3", "a.png"}, "--still"},
    {"SizeWithoutRender", {"--size", "640x360"}, "--size goes with --render or --still"},
    {"StripWithoutRender", {"--lights-strip"}, "--lights-strip goes with --render or --still"},
    {"RenderAndStill", {"--render", "a.mp4", "--still", "3", "a.png"}, "--still"},
    {"FromWithStill", {"--still", "3", "a.png", "--from", "2"}, "--from"},
    {"FpsEmpty", {"--render", "a.mp4", "--fps", ""}, "--fps: the value is empty"},
    {"FpsBlank", {"--render", "a.mp4", "--fps", "  "}, "--fps: the value is empty"},
    {"FpsHexadecimal", {"--render", "a.mp4", "--fps", "0x10"}, "--fps: \"0x10\" is not a whole decimal number"},
    {"FpsWithAFraction", {"--render", "a.mp4", "--fps", "29.97"}, "\"29.97\" is not a whole decimal number"},
    {"FpsBeyondAnInt", {"--render", "a.mp4", "--fps", "99999999999"}, "\"99999999999\" is not"},
    {"FromEmpty", {"--from", ""}, "--from: the value is empty"},
    {"FromWithAnExponent", {"--from", "1e1"}, "--from: \"1e1\" is not a decimal number of seconds"},
    {"FromInfinite", {"--from", "inf"}, "\"inf\" is not a decimal number"},
    {"FromTwoNumbers", {"--from", "5 5"}, "\"5 5\" is not a decimal number"},
    {"ToHexadecimal", {"--render", "a.mp4", "--to", "0x10"}, "--to: \"0x10\" is not"},
    {"StillTimeEmpty", {"--still", "", "a.png"}, "--still: the value is empty"},
    {"ConsoleWithRender", {"--console", "8080", "--render", "a.mp4"}, "--render"},
    {"ConsoleWithStill", {"--console", "8080", "--still", "3", "a.png"}, "--still"},
    {"ConsoleWithoutPort", {"--console"}, "--console"},
    {"TokenWithoutConsole", {"--console-token", "abc"}, "--console"},
    // Shown as given, never rounded into a time that would be taken.
    {"ShowFromJustPastTheEnd", {"--from", "122.0000001"}, "--from 122.0000001 is outside the production"},
};

// Each row's name becomes part of its test's name, so a new row needs one not yet used in this
// table.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedCommandLine, testing::ValuesIn(refused_cases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

} // namespace
