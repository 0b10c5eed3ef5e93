/*
 * Checks that choreography text turns into the right track keys, that the keys survive being
 * written out and loaded again, and that mistakes are reported on the right line. One small text
 * and its two hand-worked key lists serve both the parsing test and the round trip through files,
 * so a change to the text needs the same change in the lists. The mistakes are held in a table of
 * short texts, each parsed afresh. Some entries there are sound texts that sit just inside a
 * limit, next to one that goes just past it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/track_store.h"
#include "tests/support/temp_directory.h"
#include "tests/support/track_key_expectations.h"
#include "tools/track-compiler/choreography_parser.h"
#include "tools/track-compiler/choreography_writer.h"

namespace {

// The text mixes the forms the parser takes: times in seconds, plain row numbers, a signed value,
// trailing comments, a blank line, a repeat block and a last line without a newline.
const char* const small_choreography = "# two tracks\n"
                                       "track Z\n"
                                       "1s      0    smooth   # rises\n"
                                       "row 26  +1   step\n"
                                       "108.5s  -0.25 linear\n"
                                       "\n"
                                       "track LightLeft\n"
                                       "0s 0 step\n"
                                       "repeat 3 every 0.5s\n"
                                       "  16s   0.6  linear\n"
                                       "  16.3s 0.2  step\n"
                                       "end\n"
                                       "120s 2.5 ramp";

// Keys are row, value and interpolation number. Rows run at ten a second, so 1s is row 10 and
// 108.5s is row 1085. The words map to step 0, linear 1, smooth 2 and ramp 3.
const std::vector<TrackKey> expected_z = {{10, 0.0f, 2}, {26, 1.0f, 0}, {1085, -0.25f, 1}};
// The repeat lays its two keys, rows 160 and 163, three times at 0.5s or 5 rows apart: 160 and
// 163, 165 and 168, 170 and 173. The key at 120s after the block is row 1200.
const std::vector<TrackKey> expected_light = {{0, 0.0f, 0},   {160, 0.6f, 1}, {163, 0.2f, 0}, {165, 0.6f, 1},
                                              {168, 0.2f, 0}, {170, 0.6f, 1}, {173, 0.2f, 0}, {1200, 2.5f, 3}};

// "row 0 1 step", "row 1 1 step", ... one key a line.
std::string key_lines(int count)
{
    // Rows rise by one from 0, so count lines fill rows 0 to count - 1 and a repeat period of at
    // least count rows keeps the passes apart.
    std::string lines;
    for (int row = 0; row < count; ++row)
        lines += "row " + std::to_string(row) + " 1 step\n";
    return lines;
}

} // namespace

TEST(ChoreographyParser, ReadsTracksKeysAndRepeats)
{
    const Choreography choreography = parse_choreography(small_choreography);
    // The message reads errors[0] only when the assertion fails, which is just when the list has
    // an entry.
    ASSERT_TRUE(choreography.errors.empty()) << choreography.errors[0].line << ": " << choreography.errors[0].message;
    ASSERT_EQ(choreography.tracks.size(), 2u);
    EXPECT_EQ(choreography.tracks[0].name, "Z");
    EXPECT_EQ(choreography.tracks[0].line, 2);
    expect_keys(choreography.tracks[0].keys, expected_z);
    EXPECT_EQ(choreography.tracks[1].name, "LightLeft");
    expect_keys(choreography.tracks[1].keys, expected_light);
}

TEST(ChoreographyParser, CompiledFilesLoadBackAsTheSameKeys)
{
    // The checks below use bare file names, which resolve only because the temporary directory is
    // also the working directory.
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    const Choreography choreography = parse_choreography(small_choreography);
    std::string error;
    ASSERT_TRUE(write_choreography(choreography, directory.path(), error)) << error;
    EXPECT_TRUE(std::filesystem::exists("sync_Z.track"));
    EXPECT_TRUE(std::filesystem::exists("sync_LightLeft.track"));

    // The name given here is the front part of the file names: track Z of "sync" is sync_Z.track.
    TrackDevice* device = create_track_device("sync");
    set_track_device(device);
    const Track* z = find_or_load_track("Z");
    const Track* light = find_or_load_track("LightLeft");
    // Unset before the assertions, since a failing ASSERT leaves the test at once and would
    // otherwise leave this device set for later tests.
    set_track_device(nullptr);
    ASSERT_NE(z, nullptr);
    ASSERT_NE(light, nullptr);
    expect_keys(keys_of(*z), expected_z);
    expect_keys(keys_of(*light), expected_light);
    // Destroyed last, after the keys have been read through the tracks that were found while it
    // was set.
    destroy_track_device(device);
}

TEST(ChoreographyParser, ReportsEachMistakeWithItsLine)
{
    using namespace std::string_literals;
    struct Case {
        // A std::string and not a plain pointer, because one text holds a zero byte. Its s suffix
        // keeps the bytes from the zero on, which a conversion from a C string would cut off.
        std::string text;
        int line;
        // Null marks a text that must parse without errors; the line number is then not looked at.
        const char* message; // part of the message
    };
    const Case cases[] = {
        {"track Z\n0s 0 wobble\n", 2, "unknown interpolation 'wobble'"},
        {"track Z\n0s 0 step\n", 0, nullptr},
        {"track Z\n2s 0 step\n1s 1 step\n", 3, "row 10 does not come after row 20"},
        {"track Z\n2s 0 step\nrow 20 1 step\n", 3, "row 20 does not come after row 20"},
        {"track Z\n0s abc step\n", 2, "bad value 'abc'"},
        {"track Z\n0s nan step\n", 2, "bad value 'nan'"},
        {"track Z\n0s 1e39 step\n", 2, "bad value '1e39'"},
        {"track Z\n1.25s 0 step\n", 2, "not on a row"},
        {"track Z\n12x 0 step\n", 2, "bad time '12x'"},
        {"track Z\n12 0 step\n", 2, "bad time '12'"},
        {"track Z\nrow 1.5 0 step\n", 2, "bad row number '1.5'"},
        {"track Z\nrow 3000000000 0 step\n", 2, "bad row number"},
        {"track Z\n9999999999s 0 step\n", 2, "out of range"},
        {"track Z\n0s 1\n", 2, "needs a time, a value and an interpolation"},
        {"track Z\n0s 1 step linear\n", 2, "unexpected 'linear'"},
        {"# intro\n0s 1 step\n", 2, "key before any 'track' line"},
        {"track Z\n0s 1 step\ntrak A\n", 3, "unknown word 'trak'"},
        {"track\n", 1, "'track' needs one name"},
        {"track Z\n0s 1 step\n\ntrack Z\n", 4, "already defined on line 1"},
        {"track Z\ntrack A\n1s 0 step\n", 1, "track 'Z' has no keys"},
        {"track Z\nrepeat 2 every 1s\n0s 1 step\n", 2, "'repeat' has no 'end'"},
        {"track Z\n0s 1 step\nend\n", 3, "'end' without 'repeat'"},
        {"track Z\nrepeat 2 every 1s\nend\n0s 1 step\n", 2, "repeat block has no keys"},
        {"track Z\nrepeat 0 every 1s\n0s 1 step\nend\n", 2, "repeat count must be from 1"},
        {"track Z\nrepeat 2 each 1s\n", 2, "write a repeat as"},
        {"track Z\nrepeat 2 every 0s\n", 2, "period must be longer than 0"},
        {"track Z\nrepeat 3 every 0.2s\n0s 1 linear\n0.2s 0 step\nend\n", 3, "row 2 does not come after row 2"},
        {"track Z\nrepeat 2 every 1s\n0s 1 step\ntrack A\n", 4, "'track' inside a repeat block"},
        {"track Z\nrepeat 2 every 1s\nrepeat 2 every 1s\n", 3, "'repeat' inside a repeat block"},
        {"repeat 2 every 1s\n", 1, "'repeat' before any 'track' line"},
        {"track Z\nrepeat 3 every row 1000000000\nrow 1000000000 1 step\nend\n", 3, "runs past the last row"},
        {"track " + std::string(260, 'n') + "\n0s 1 step\n", 1, "too long for a track file name"},
        {"track \x01Z\n0s 1 step\n", 1, "control character"},
        {"track Z\n0s 1 step\n\n\0\x7f"s, 4, "not choreography text: a control character (byte 0x00)"},
        {"track /../../PWNED\n0s 1 step\n", 1, "track name '/../../PWNED' starts with '/'"},
        {"track Z/../../../PWNED\n0s 1 step\n", 1, "has a '..' part"},
        {"track Z/..\n0s 1 step\n", 0, nullptr}, // the file sync_Z/...track
        {"track ../Z\n0s 1 step\n", 0, nullptr}, // the folder sync_..
        {"track Z\nrepeat 10000 every 20000s\n" + key_lines(200000) + "end\n", 2,
         "repeat lays down 2000000000 keys, which takes the choreography past 1000000 keys"},
        {"track Z\nrepeat 10000 every 100s\n" + key_lines(100) + "end\n", 0, nullptr},
        {"track Z\nrepeat 10000 every 100s\n" + key_lines(101) + "end\n", 2, "repeat lays down 1010000 keys"},
        {"track Z\nrepeat 10000 every 100s\n" + key_lines(99) + "end\ntrack A\n" + key_lines(10001), 10104,
         "more than 1000000 keys in the choreography"},
        {"# nothing but a comment\n", 2, "no tracks"},
    };
    for (const Case& c : cases) {
        const Choreography choreography = parse_choreography(c.text);
        if (!c.message) {
            EXPECT_TRUE(choreography.errors.empty()) << c.text;
            continue;
        }
        // Line and message must match in the same error, so a right message on a wrong line does
        // not count.
        const auto reported = [&](const ChoreographyError& error) {
            return error.line == c.line && error.message.find(c.message) != std::string::npos;
        };
        std::string all;
        // Collects what was reported, to be shown if the expected mistake is not among it.
        for (const ChoreographyError& error : choreography.errors)
            all += std::to_string(error.line) + ": " + error.message + "\n";
        // One match is enough; a text may give further errors, as a single mistake can lead to
        // others.
        EXPECT_TRUE(std::any_of(choreography.errors.begin(), choreography.errors.end(), reported))
            << c.text << "\ngave:\n"
            << all;
    }
}
