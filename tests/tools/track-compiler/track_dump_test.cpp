/*
 * Checks the readable dump of a compiled track file, both for a sound file and for damaged ones.
 * The files are built byte by byte in memory, so the tests need no disk and can hold counts that
 * do not fit the data. The dump is compared word by word, which leaves its column spacing free to
 * change.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/track_file_bytes.h"
#include "tools/track-compiler/track_dump.h"

namespace {

std::vector<std::vector<std::string>> words_per_line(const std::string& text)
{
    // A blank line still gives an entry, an empty one, so an index into the result is also a line
    // number counted from 0.
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        std::istringstream words(line);
        lines.emplace_back();
        for (std::string word; words >> word;)
            lines.back().push_back(word);
    }
    return lines;
}

} // namespace

TEST(TrackDump, PrintsEveryKeyWithRowSecondsValueAndInterpolation)
{
    // The file is a 4-byte key count followed by 9 bytes a key: row, value and one interpolation
    // byte.
    const auto bytes =
        TrackFileBytes{}.i32(4).key(5, 2.5f, 1).key(125, 0.1f, 2).key(130, -3.0f, 7).key(1220, 1e-7f, 0xFF).bytes;
    const TrackDump dump = dump_track_bytes(bytes);
    EXPECT_EQ(dump.problem, "");
    const auto lines = words_per_line(dump.text);
    // One heading line and four keys.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].at(0), "#");
    // Row 125 is 12.5s at ten rows a second. An interpolation without a name is printed as a
    // number, read as a signed byte: 7 stays 7 and 0xFF becomes -1.
    const std::vector<std::vector<std::string>> keys = {
        {"row", "5", "0.5s", "2.5", "linear"},
        {"row", "125", "12.5s", "0.1", "smooth"},
        {"row", "130", "13.0s", "-3", "7"},
        {"row", "1220", "122.0s", "1e-07", "-1"},
    };
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(lines[i + 1], keys[i]) << "key " << i;
}

TEST(TrackDump, SaysPlainlyWhatIsWrongWithABadFile)
{
    struct Case {
        std::vector<unsigned char> bytes;
        // Keys that could be read are still shown for a damaged file. With a count of 3 and 17
        // bytes, 4 go to the count and 9 to the first key, and the last 4 are too few for another;
        // three keys would need 4 + 3 * 9 = 31.
        size_t keys_shown;
        const char* problem; // part of it
    } const cases[] = {
        {{}, 0, "file is 0 bytes: too short"},
        {{1, 0}, 0, "file is 2 bytes: too short"},
        {TrackFileBytes{}.i32(0).bytes, 0, nullptr},
        {TrackFileBytes{}.i32(-1).key(0, 1.0f, 0).bytes, 0, "key count is -1, which is negative"},
        {TrackFileBytes{}.i32(3).key(0, 1.0f, 0).i32(5).bytes, 1,
         "file ends after 1 of 3 keys (17 bytes; 3 keys need 31)"},
        {TrackFileBytes{}.i32(2'000'000'000).key(0, 1.0f, 0).bytes, 1, "file ends after 1 of 2000000000 keys"},
        {TrackFileBytes{}.i32(1).key(0, 1.0f, 0).byte(9).byte(9).bytes, 1, "2 bytes left over after the last key"},
        {TrackFileBytes{}.i32(3).key(0, 1.0f, 0).key(10, 1.0f, 0).key(10, 1.0f, 0).bytes, 3,
         "key 2 (row 10) does not come after row 10"},
    };
    for (const Case& c : cases) {
        const TrackDump dump = dump_track_bytes(c.bytes);
        const size_t lines = words_per_line(dump.text).size();
        // The heading is not a key. The test for 0 keeps the unsigned subtraction from wrapping
        // when the dump has no lines at all.
        EXPECT_EQ(lines == 0 ? 0 : lines - 1, c.keys_shown) << (c.problem ? c.problem : "well formed");
        if (c.problem)
            EXPECT_NE(dump.problem.find(c.problem), std::string::npos) << "gave: " << dump.problem;
        else
            EXPECT_EQ(dump.problem, "");
    }
}
