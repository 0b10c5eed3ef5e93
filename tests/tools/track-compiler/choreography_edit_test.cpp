// Text edits of a choreography: each case's result parses back to exactly the
// new keys for the edited track and the old keys for the others, and keeps
// the lines it should keep, word for word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/track_key_expectations.h"
#include "tools/track-compiler/choreography_edit.h"
#include "tools/track-compiler/choreography_parser.h"

namespace {

// The spacing is part of the test: the value column here is often narrower than the one
// key_line_text writes, so rewriting a line such as the smooth key at 1s without need would change
// its text and fail the whole-line checks.
const char* const choreography = "# the show\n"
                                 "track Z\n"
                                 "1s      0    smooth   # rises\n"
                                 "row 26  1    step\n"
                                 "# holds until the end\n"
                                 "108.5s  -0.25 linear\n"
                                 "\n"
                                 "# the left lamps\n"
                                 "track LightLeft\n"
                                 "0s 0 step\n"
                                 "repeat 3 every 0.5s\n"
                                 "  # a beat\n"
                                 "  16s   0.6  linear\n"
                                 "  16.3s 0.2  step\n"
                                 "end\n"
                                 "120s 2.5 ramp   # out\n";

// Keys are row, value and interpolation, with ten rows to the second: 1s is row 10 and 108.5s is
// row 1085. Interpolation 0 is step, 1 linear, 2 smooth and 3 ramp.
const std::vector<TrackKey> old_z = {{10, 0.0f, 2}, {26, 1.0f, 0}, {1085, -0.25f, 1}};
// The repeat is unrolled here: its pair at rows 160 and 163 comes back 5 rows (0.5s) later at 165
// and 168, then at 170 and 173. These must match the text above, since the tests build their edits
// from them.
const std::vector<TrackKey> old_left = {{0, 0.0f, 0},   {160, 0.6f, 1}, {163, 0.2f, 0}, {165, 0.6f, 1},
                                        {168, 0.2f, 0}, {170, 0.6f, 1}, {173, 0.2f, 0}, {1200, 2.5f, 3}};

// One edit and what must survive it. `keys` is the complete list the track should end up with, not
// just the change, so a key left out of it is a deletion.
struct EditCase {
    const char* label;
    std::string text;
    const char* track;
    std::vector<TrackKey> keys;
    std::vector<std::string> kept;   // lines the result still holds, whole
    std::vector<std::string> gone;   // lines it no longer holds
    std::vector<std::string> others; // tracks whose keys must stay as `text` had them
};

// Expects text with bare \n ends; a line that already ended in \r\n would get a second \r.
std::string with_crlf(const std::string& text)
{
    std::string crlf;
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Framing both sides with newlines makes the first and last lines match like the others and stops
// a match on part of a line: "end" is not found inside a longer line. The second search accepts
// the same line with a CRLF end.
bool holds_line(const std::string& text, const std::string& line)
{
    const std::string framed = "\n" + text + "\n";
    return framed.find("\n" + line + "\n") != std::string::npos ||
           framed.find("\n" + line + "\r\n") != std::string::npos;
}

// The pointer refers into `parsed`, so that object must outlive its use. Null means no track has
// the name.
const TrackText* track_named(const Choreography& parsed, const std::string& name)
{
    for (const TrackText& track : parsed.tracks) {
        if (track.name == name)
            return &track;
    }
    return nullptr;
}

std::vector<EditCase> edit_cases()
{
    std::vector<TrackKey> value_changed = old_z;
    value_changed[0].value = 0.5f;
    std::vector<TrackKey> added = old_z;
    // Row 500 (50s) falls between rows 26 and 1085, which keeps the list in increasing row order.
    added.insert(added.begin() + 2, {500, 0.75f, 1});
    std::vector<TrackKey> deleted = old_z;
    deleted.erase(deleted.begin() + 1);
    std::vector<TrackKey> inside_repeat = old_left;
    // Row 168 changes from 0.2 to 0.9 while rows 163 and 173 stay at 0.2. The three passes are
    // then no longer alike, so one repeat block cannot express them and its lines are expected to
    // go.
    inside_repeat[4].value = 0.9f; // the second pass's step
    std::vector<TrackKey> after_repeat = old_left;
    // Row 1200 lies after the block's last key at row 173, so this change gives no cause to unroll
    // the repeat.
    after_repeat.back().interpolation = 1;
    std::vector<TrackKey> row_form = old_z;
    row_form[1].interpolation = 3;
    return {
        {"a value change keeps the trailing comment",
         choreography,
         "Z",
         value_changed,
         {"# the show", "# holds until the end", "row 26  1    step", "108.5s  -0.25 linear"},
         {"1s      0    smooth   # rises"},
         {"LightLeft"}},
        {"a key added between two",
         choreography,
         "Z",
         added,
         {"1s      0    smooth   # rises", "row 26  1    step", "108.5s  -0.25 linear", "# holds until the end"},
         {},
         {"LightLeft"}},
        {"a key deleted",
         choreography,
         "Z",
         deleted,
         {"1s      0    smooth   # rises", "# holds until the end", "108.5s  -0.25 linear"},
         {"row 26  1    step"},
         {"LightLeft"}},
        {"an edit inside a repeat block lays it out",
         choreography,
         "LightLeft",
         inside_repeat,
         {"0s 0 step", "  # a beat", "120s 2.5 ramp   # out"},
         {"repeat 3 every 0.5s", "end"},
         {"Z"}},
        {"a track at the end of the file keeps its repeat",
         choreography,
         "LightLeft",
         after_repeat,
         {"repeat 3 every 0.5s", "  16s   0.6  linear", "  16.3s 0.2  step", "end", "0s 0 step"},
         {"120s 2.5 ramp   # out"},
         {"Z"}},
        {"a changed key keeps its row form",
         choreography,
         "Z",
         row_form,
         {"1s      0    smooth   # rises"},
         {"row 26  1    step"},
         {"LightLeft"}},
        {"CRLF text keeps its line ends",
         with_crlf(choreography),
         "Z",
         added,
         {"1s      0    smooth   # rises", "# holds until the end"},
         {},
         {"LightLeft"}},
        {"a track the text lacks comes at its end",
         choreography,
         "N",
         {{0, 1.0f, 0}, {15, 2.0f, 2}},
         {"# the show", "120s 2.5 ramp   # out", "track N"},
         {},
         {"Z", "LightLeft"}},
        {"a text without a last line end",
         std::string(choreography, std::string(choreography).size() - 1),
         "Z",
         deleted,
         {"120s 2.5 ramp   # out"},
         {"row 26  1    step"},
         {"LightLeft"}},
    };
}

TEST(ChoreographyEdit, EachCaseParsesBackToTheNewKeysKeepingItsLines)
{
    for (const EditCase& edit : edit_cases()) {
        SCOPED_TRACE(edit.label);
        const Choreography before = parse_choreography(edit.text);
        // A starting text that failed to parse would make the later comparison of untouched tracks
        // meaningless, so the test stops here.
        ASSERT_TRUE(before.errors.empty());
        const TrackTextEdit result = edit_track_text(edit.text, edit.track, edit.keys);
        ASSERT_EQ(result.error, "");
        const Choreography after = parse_choreography(result.text);
        ASSERT_TRUE(after.errors.empty()) << after.errors[0].line << ": " << after.errors[0].message << "\n"
                                          << result.text;
        const TrackText* edited = track_named(after, edit.track);
        ASSERT_NE(edited, nullptr) << result.text;
        expect_keys(edited->keys, edit.keys);
        for (const std::string& other : edit.others) {
            ASSERT_NE(track_named(after, other), nullptr) << other;
            // Untouched tracks are compared with a parse of the text before the edit, so the table
            // needs only their names.
            expect_keys(track_named(after, other)->keys, track_named(before, other)->keys);
        }
        for (const std::string& line : edit.kept)
            EXPECT_TRUE(holds_line(result.text, line)) << "lost: " << line << "\n" << result.text;
        for (const std::string& line : edit.gone)
            EXPECT_FALSE(holds_line(result.text, line)) << "kept: " << line << "\n" << result.text;
        // Checked both ways: CRLF text must still hold a CRLF, and text with plain line ends must
        // not gain one.
        const bool crlf = edit.text.find("\r\n") != std::string::npos;
        EXPECT_EQ(result.text.find("\r\n") != std::string::npos, crlf) << result.text;
    }
}

TEST(ChoreographyEdit, AValueChangeRewritesOnlyItsLine)
{
    std::vector<TrackKey> keys = old_z;
    // Value and interpolation change together, from 0 smooth to 0.5 linear, on the same row.
    keys[0] = {10, 0.5f, 1};
    const TrackTextEdit result = edit_track_text(choreography, "Z", keys);
    std::string expected = choreography;
    const std::string old_line = "1s      0    smooth   # rises";
    // Comparing the whole text catches a stray change on any other line. The time is padded to 8
    // columns and the value to 6, and the trailing comment still starts after 22 characters, as it
    // did before.
    expected.replace(expected.find(old_line), old_line.size(), "1s      0.5   linear  # rises");
    EXPECT_EQ(result.text, expected);
}

TEST(ChoreographyEdit, TheSameKeysGiveTheSameText)
{
    // Passing back the keys a text already holds must be a no-op down to the byte, with repeat
    // block, comments, spacing and CRLF ends intact.
    EXPECT_EQ(edit_track_text(choreography, "Z", old_z).text, choreography);
    EXPECT_EQ(edit_track_text(choreography, "LightLeft", old_left).text, choreography);
    EXPECT_EQ(edit_track_text(with_crlf(choreography), "LightLeft", old_left).text, with_crlf(choreography));
}

TEST(ChoreographyEdit, AKeyAddedInsideARepeatsSpanLaysItOut)
{
    std::vector<TrackKey> keys = old_left;
    // Row 161 sits between the first pass's keys at 160 and 163, with no counterpart at 166 or
    // 171, so the block cannot stay a repeat. The missing "end" line shows that it was unrolled.
    keys.insert(keys.begin() + 2, {161, 0.4f, 0});
    const TrackTextEdit result = edit_track_text(choreography, "LightLeft", keys);
    const Choreography after = parse_choreography(result.text);
    ASSERT_TRUE(after.errors.empty()) << result.text;
    expect_keys(track_named(after, "LightLeft")->keys, keys);
    EXPECT_FALSE(holds_line(result.text, "end")) << result.text;
}

TEST(ChoreographyEdit, ValuesAreWrittenSoTheyReadBackExactly)
{
    // Values that lose digits easily: a third has no finite decimal form, 3.4e38 is close to the
    // largest float, and 16777217 is one past 2^24, so the literal itself already rounds to
    // 16777216. No track U exists yet, so the edit also has to create it.
    const std::vector<TrackKey> keys = {
        {0, 0.1f, 0}, {1, 1.0f / 3.0f, 1}, {2, -1e-7f, 2}, {3, 3.4e38f, 3}, {4, 16777217.0f, 0}};
    const TrackTextEdit result = edit_track_text(choreography, "U", keys);
    ASSERT_EQ(result.error, "");
    const Choreography after = parse_choreography(result.text);
    ASSERT_TRUE(after.errors.empty()) << result.text;
    expect_keys(track_named(after, "U")->keys, keys);
}

TEST(ChoreographyEdit, RefusesATextThatDoesNotParseOrKeysOutOfOrder)
{
    // The error comes from the existing text, whose third line is bad, even though the new keys
    // are fine. Lines are counted from 1.
    EXPECT_EQ(edit_track_text("track Z\n1s 0 step\n2s 0 wobble\n", "Z", old_z).error,
              "line 3: unknown interpolation 'wobble' (use step, linear, smooth or ramp)");
    // Two keys on row 5 are refused, so rows must strictly increase and equal ones count as out of
    // order.
    EXPECT_EQ(edit_track_text(choreography, "Z", {{5, 0.0f, 0}, {5, 1.0f, 0}}).error,
              "the keys are not in increasing row order");
}

TEST(ChoreographyEdit, KeyLinesAreSecondsValueAndInterpolation)
{
    // Row 125 is written as 12.5s. Whole numbers drop the decimal point, and a negative row gives
    // a negative time, so -5 becomes -0.5s.
    EXPECT_EQ(key_line_text({125, 0.35f, 1}), "12.5s   0.35  linear");
    EXPECT_EQ(key_line_text({0, 3.0f, 0}), "0s      3     step");
    EXPECT_EQ(key_line_text({-5, -1.5f, 3}), "-0.5s   -1.5  ramp");
}

} // namespace
