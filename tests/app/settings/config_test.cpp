/*
 * Checks how read_config turns a TOML file into a Config and how it words a refusal. The tests
 * prepare a path, in a scratch folder or to a stored fixture, and pass it to read_config. Two case
 * tables drive the parameterised tests: good texts are compared value by value, bad ones by parts
 * of the ConfigError message. The tests at the end cover input that must be stopped before the
 * TOML parser sees it, and a path that is a directory.
 */
#include <gtest/gtest.h>

#include "app/settings/config.h"
#include "tests/support/temp_directory.h"

namespace {

struct GoodConfigCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    const char* text;
    // Filled by position: width, height, fullscreen, url, port, then an optional that stays empty
    // in these cases and is not compared.
    Config expected;
};

// Test names show the case, not its bytes.
void PrintTo(const GoodConfigCase& c, std::ostream* out)
{
    *out << c.name;
}

// The range cases stand on the last accepted values: width 2147483647, port 65535 and port
// -2147483648. A port of 0 or less is valid and must come back as written, so -5 is read as -5 and
// not turned into 0.
const GoodConfigCase good_configs[] = {
    {"tables",
     "[window]\nwidth = 1700\nheight = 900\nfullscreen = false\n"
     "[lights]\nurl = \"192.0.2.10\"\nport = 9000\n",
     {1700, 900, false, "192.0.2.10", 9000, std::nullopt}},
    {"dotted_keys",
     "window.width = 800\nwindow.height = 600\nwindow.fullscreen = true\n"
     "lights.url = \"127.0.0.1\"\nlights.port = 0\n",
     {800, 600, true, "127.0.0.1", 0, std::nullopt}},
    {"inline_tables",
     "window = { width = 1, height = 2, fullscreen = false }\n"
     "lights = { url = \"10.0.0.1\", port = -5 }\n",
     {1, 2, false, "10.0.0.1", -5, std::nullopt}},
    {"ends_of_the_ranges",
     "[window]\nwidth = 2147483647\nheight = 1\nfullscreen = false\n"
     "[lights]\nurl = \"x\"\nport = 65535\n",
     {2147483647, 1, false, "x", 65535, std::nullopt}},
    {"lowest_port_switching_the_lights_off",
     "[window]\nwidth = 1\nheight = 1\nfullscreen = false\n"
     "[lights]\nurl = \"x\"\nport = -2147483648\n",
     {1, 1, false, "x", -2147483648, std::nullopt}},
    {"utf8_text_beyond_ascii",
     "# Zar Mun \xe2\x80\x94 caf\xc3\xa9 \xf0\x9f\x8e\xb5\n"
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n"
     "[lights]\nurl = \"b\xc3\xbchne\"\nport = 1\n",
     {640, 360, false, "b\xc3\xbchne", 1, std::nullopt}},
    {"extra_tables_and_keys_ignored",
     "title = \"show\"\n[window]\nwidth = 640\nheight = 480\nfullscreen = false\nvsync = true\n"
     "[lights]\nurl = \"host.example\"\nport = 7000\nuniverse = 3\n[audio]\nvolume = 0.5\n",
     {640, 480, false, "host.example", 7000, std::nullopt}},
};

class GoodConfig : public testing::TestWithParam<GoodConfigCase> {};

TEST_P(GoodConfig, ReadsTheFiveValues)
{
    TempDirectory scratch("app-test");
    write_text_file(scratch.file("config.toml"), GetParam().text);
    const Config config = read_config(scratch.file("config.toml").string());
    const Config& expected = GetParam().expected;
    EXPECT_EQ(config.width, expected.width);
    EXPECT_EQ(config.height, expected.height);
    EXPECT_EQ(config.fullscreen, expected.fullscreen);
    EXPECT_EQ(config.url, expected.url);
    EXPECT_EQ(config.port, expected.port);
}

INSTANTIATE_TEST_SUITE_P(Files, GoodConfig, testing::ValuesIn(good_configs),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadConfigCase {
    const char* name;
    const char* text; // null: no file at all
    const char* first_line_mentions;
    const char* library_text_mentions; // from the TOML library's report; null: none expected
};

// Test names show the case, not its bytes.
void PrintTo(const BadConfigCase& c, std::ostream* out)
{
    *out << c.name;
}

// A valid lights table, so that missing_window_table has just one thing wrong.
constexpr const char* complete_lights = "[lights]\nurl = \"127.0.0.1\"\nport = 9000\n";

// Several texts stop soon after their mistake, which fixes the order of the checks: zero_width has
// no lights table, yet the message must be about window.width, so the window is range-checked
// before lights is looked up. float_width also lacks a height, and width must be reported first.
// In latin1_comment the five characters before 0xe9 take offsets 0 to 4, so it is at 5. Port 74536
// is 65536 + 9000 and would pass as 9000 if cut to 16 bits.
const BadConfigCase bad_configs[] = {
    {"missing_file", nullptr, "missing", nullptr},
    {"bad_toml", "[window\nwidth = 1\n", "not a valid TOML document", "config.toml"},
    {"missing_window_table", complete_lights, "the table \"window\" is missing or is not a table", "window"},
    {"window_not_a_table", "window = 3\n", "the table \"window\" is missing or is not a table", "window = 3"},
    {"missing_lights_table", "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n",
     "the table \"lights\" is missing or is not a table", "lights"},
    {"missing_key", "[window]\nwidth = 1\nfullscreen = false\n", "window.height is missing", "height"},
    {"key_in_wrong_table",
     "[window]\nwidth = 1\nheight = 2\nfullscreen = false\nport = 9000\n[lights]\nurl = \"127.0.0.1\"\n",
     "lights.port is missing", "port"},
    {"float_width", "[window]\nwidth = 1700.0\n", "window.width is missing or is not an integer", "width"},
    {"integer_fullscreen", "[window]\nwidth = 1\nheight = 2\nfullscreen = 1\n",
     "window.fullscreen is missing or is not a boolean", "fullscreen"},
    {"url_not_a_string", "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n[lights]\nurl = 127\nport = 1\n",
     "lights.url is missing or is not a string", "url"},
    {"port_as_string", "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n[lights]\nurl = \"a\"\nport = \"9000\"\n",
     "lights.port is missing or is not an integer", "port"},
    {"zero_width", "[window]\nwidth = 0\nheight = 2\nfullscreen = false\n",
     "window.width must be a positive number of pixels (at most 2147483647), not 0", nullptr},
    {"negative_height", "[window]\nwidth = 1\nheight = -360\nfullscreen = false\n",
     "window.height must be a positive number of pixels (at most 2147483647), not -360", nullptr},
    // Their low 32 bits are 1700: a value is never cut to fit.
    {"width_beyond_32_bits", "[window]\nwidth = 4294968996\nheight = 2\nfullscreen = false\n",
     "window.width must be a positive number of pixels (at most 2147483647), not 4294968996", nullptr},
    {"negative_width_beyond_32_bits", "[window]\nwidth = -4294965596\nheight = 2\nfullscreen = false\n",
     "window.width must be a positive number of pixels (at most 2147483647), not -4294965596", nullptr},
    {"port_above_16_bits", "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n[lights]\nurl = \"a\"\nport = 65536\n",
     "lights.port must be a UDP port from 1 to 65535, or 0 or less for no lights, not 65536", nullptr},
    {"port_whose_low_16_bits_are_9000",
     "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n[lights]\nurl = \"a\"\nport = 74536\n",
     "lights.port must be a UDP port from 1 to 65535, or 0 or less for no lights, not 74536", nullptr},
    {"port_below_32_bits",
     "[window]\nwidth = 1\nheight = 2\nfullscreen = false\n[lights]\nurl = \"a\"\nport = -2147483649\n",
     "lights.port must be a UDP port from 1 to 65535, or 0 or less for no lights, not -2147483649", nullptr},
    {"latin1_comment", "# caf\xe9\n[window]\nwidth = 1\n", "not UTF-8 text (invalid byte 0xe9 at offset 5)", nullptr},
};

class BadConfig : public testing::TestWithParam<BadConfigCase> {};

TEST_P(BadConfig, ThrowsOneClearMessage)
{
    TempDirectory scratch("app-test");
    const std::string path = scratch.file("config.toml").string();
    // A null text leaves the file uncreated, so read_config gets a path where nothing exists; an
    // empty text would still create a file.
    if (GetParam().text)
        write_text_file(path, GetParam().text);
    try {
        read_config(path);
        // FAIL records the failure and returns from the test. An exception of another type is not
        // caught below, and GoogleTest reports it as a failure too.
        FAIL() << "no ConfigError";
    } catch (const ConfigError& error) {
        const std::string message = error.what();
        // With no newline, find gives npos and substr takes the whole message.
        const std::string first_line = message.substr(0, message.find('\n'));
        // rfind limited to position 0 can match just at the start, so this asks whether the line
        // begins with the path and a colon.
        EXPECT_EQ(first_line.rfind(path + ": ", 0), 0u) << message;
        EXPECT_NE(first_line.find(GetParam().first_line_mentions), std::string::npos) << message;
        if (GetParam().library_text_mentions) {
            // Starts at the newline, or is empty for a one-line message, so the library's words
            // must come after the first line: the path in the first line cannot satisfy bad_toml's
            // search for config.toml.
            const std::string rest = message.substr(first_line.size());
            EXPECT_NE(rest.find(GetParam().library_text_mentions), std::string::npos) << message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadConfig, testing::ValuesIn(bad_configs),
                         [](const auto& info) { return std::string(info.param.name); });

// The TOML library reads past its buffer on these bytes; they must never
// reach it.
TEST(ConfigFile, InvalidUtf8InsideAStringIsRefusedBeforeParsing)
{
    const std::string path = std::string(ZARMUN_APP_FIXTURES) + "/invalid_utf8_in_string.toml";
    try {
        read_config(path);
        FAIL() << "no ConfigError";
    } catch (const ConfigError& error) {
        // The whole message is compared, so no parser report may follow the first line.
        EXPECT_EQ(std::string(error.what()), path + ": not UTF-8 text (invalid byte 0xbe at offset 12)");
    }
}

// Four kilobytes of brackets ran the TOML library out of stack.
TEST(ConfigFile, DeepNestingIsRefusedBeforeParsing)
{
    TempDirectory scratch("app-test");
    const std::string path = scratch.file("config.toml").string();
    write_text_file(path, "[window]\nwidth = 1\nx = " + std::string(20000, '[') + std::string(20000, ']') + "\n");
    try {
        read_config(path);
        FAIL() << "no ConfigError";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": line 3: arrays or tables nested more than 64 levels deep");
    }
}

// A link to a huge file (a disk image, a log) is refused from its size,
// without reading it.
TEST(ConfigFile, AFileLargerThanASettingsFileIsRefusedUnread)
{
    TempDirectory scratch("app-test");
    const std::filesystem::path huge = scratch.file("huge.img");
    // resize_file works on an existing file, so one is written first.
    write_text_file(huge, "[window]\n");
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30); // sparse: takes no room
    // The size must be that of the link's target, 1 << 30 = 1073741824 bytes, while the message
    // names the link's path, the one given to read_config.
    std::filesystem::create_symlink(huge, scratch.file("config.toml"));
    const std::string path = scratch.file("config.toml").string();
    try {
        read_config(path);
        FAIL() << "no ConfigError";
    } catch (const ConfigError& error) {
        EXPECT_EQ(std::string(error.what()),
                  path + ": the file holds 1073741824 bytes, more than a settings file may (1048576)");
    }
}

TEST(ConfigFile, ADirectoryIsNotAConfigFile)
{
    TempDirectory scratch("app-test");
    std::filesystem::create_directory(scratch.file("config.toml"));
    // The path exists but is not a regular file; just the exception type is checked here, not its
    // text.
    EXPECT_THROW(read_config(scratch.file("config.toml").string()), ConfigError);
}

} // namespace
