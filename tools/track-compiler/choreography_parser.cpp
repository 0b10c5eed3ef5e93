/*
 * Turns choreography text into tracks of keys on whole rows, collecting errors with their line
 * numbers instead of stopping at the first bad line. The text is scanned for control characters,
 * then fed line by line to a parser object that remembers the open track and the open repeat
 * block. Plain keys go straight into the track; those in a block wait for its 'end', which lays
 * them down pass by pass through the same order check. Finishing reports what was left open and
 * moves the result out, so it comes once, after the last line.
 */
#include "tools/track-compiler/choreography_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "sync/track_evaluation.h"
#include "tools/track-compiler/interpolation_names.h"
#include "tools/track-compiler/track_file_names.h"

namespace {

// Also keeps the arithmetic in parse_end small: 10000 passes of the longest 32-bit period come to
// about 2.1e13 rows, far inside 64 bits.
constexpr int64_t most_repeats = 10000;

using Tokens = std::vector<std::string_view>;

// The words are views into the line, so the text must outlive them. A '#' starts a comment even in
// the middle of a word, and '\r' counts as a blank, so CRLF text needs no other care.
Tokens split_words(std::string_view line)
{
    line = line.substr(0, line.find('#'));
    Tokens words;
    size_t position = 0;
    while (true) {
        position = line.find_first_not_of(" \t\r", position);
        if (position == std::string_view::npos)
            return words;
        const size_t end = line.find_first_of(" \t\r", position);
        // For a word that ends the line, `end` is npos: substr cuts the length to what is left,
        // and the next search from npos finds nothing and ends the loop.
        words.push_back(line.substr(position, end - position));
        position = end;
    }
}

std::string in_quotes(std::string_view word)
{
    return "'" + std::string(word) + "'";
}

// The whole word has to be the number: "12x", an empty word and a value too large for the type all
// give nullopt. For a double, "inf" and "nan" do parse, so callers check for finite values
// themselves.
template <typename Number>
std::optional<Number> parse_number(std::string_view word)
{
    // "+5" becomes "5", but "+-5" keeps its plus so that from_chars refuses it instead of reading
    // -5.
    if (word.size() > 1 && word.front() == '+' && word[1] != '-')
        word.remove_prefix(1); // from_chars takes no plus sign; choreographers may write one
    Number number{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return number;
}

bool fits_row(int64_t row)
{
    return row >= std::numeric_limits<int32_t>::min() && row <= std::numeric_limits<int32_t>::max();
}

// Reads a time written as "12.5s" or "row 125" at words[position], moving
// position past it. Returns the row, or sets `error`.
std::optional<int32_t> parse_time(const Tokens& words, size_t& position, std::string& error)
{
    // The caller makes sure words[position] exists. On an error `position` stays where it was.
    const std::string_view word = words[position];
    if (word == "row") {
        if (position + 1 >= words.size()) {
            error = "'row' needs a row number, as in: row 125";
            return std::nullopt;
        }
        const auto row = parse_number<int64_t>(words[position + 1]);
        if (!row || !fits_row(*row)) {
            error = "bad row number " + in_quotes(words[position + 1]);
            return std::nullopt;
        }
        position += 2;
        return int32_t(*row);
    }
    const auto seconds = word.ends_with('s') ? parse_number<double>(word.substr(0, word.size() - 1)) : std::nullopt;
    if (!seconds || !std::isfinite(*seconds)) {
        error = "bad time " + in_quotes(word) + ": write seconds as 12.5s or a row as row 125";
        return std::nullopt;
    }
    const double rows = *seconds * rows_per_second;
    // The size is tested first because llround has no defined result for a value beyond its range;
    // written as a negated "less than", the test also catches a product that overflowed to
    // infinity.
    if (!(std::fabs(rows) < 1e12) || !fits_row(std::llround(rows))) {
        error = "time " + in_quotes(word) + " is out of range";
        return std::nullopt;
    }
    const int64_t row = std::llround(rows);
    // Decimal seconds are rarely exact in binary, so a tiny difference is forgiven: 12.5s gives
    // row 125, while 12.34s gives 123.4 and is refused for lying 0.4 from a row.
    if (std::fabs(rows - double(row)) > 1e-6) {
        error = "time " + in_quotes(word) + " is not on a row (rows are 0.1 s apart)";
        return std::nullopt;
    }
    position += 1;
    return int32_t(row);
}

std::optional<float> parse_value(std::string_view word)
{
    const auto value = parse_number<double>(word);
    // Checked while still a double, since narrowing a value outside float's range is undefined.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<float>::max())
        return std::nullopt;
    return float(*value);
}

// Tells a misspelt keyword from a bad key, so that "trak" is reported as an unknown word and not
// as a bad time. "row" is let through because it can begin a key. The word must not be empty,
// which split_words ensures.
bool is_keyword_like(std::string_view word)
{
    const unsigned char first = static_cast<unsigned char>(word.front());
    return ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) && word != "row";
}

// The line stays with the key so that an error found only when the block is laid down can still
// point at where the key was written.
struct KeyLine {
    TrackKey key;
    int line = 0;
};

// A block still waiting for its 'end'. Its keys hold the rows of the first pass, not yet checked
// for order.
struct RepeatBlock {
    int line = 0;
    int64_t count = 0;
    int32_t period_rows = 0;
    std::vector<KeyLine> keys;
};

class ChoreographyParser {
public:
    // The order matters: the open block is reported and the track closed before the errors are
    // sorted. The result is moved out, so the parser is spent afterwards.
    Choreography finish()
    {
        if (repeat)
            fail(repeat->line, "'repeat' has no 'end'");
        close_track();
        // Said only when nothing else went wrong; a refused 'track' line already explains why
        // there are no tracks.
        if (result.tracks.empty() && result.errors.empty())
            fail(line, "no tracks: start one with a line such as: track planetX");
        sort_errors();
        return std::move(result);
    }

    void parse_line(std::string_view text, int line_number)
    {
        line = line_number;
        const Tokens words = split_words(text);
        if (words.empty())
            return;
        if (words[0] == "track")
            parse_track_header(words);
        else if (words[0] == "repeat")
            parse_repeat(words);
        else if (words[0] == "end")
            parse_end(words);
        else if (is_keyword_like(words[0]))
            fail(line, "unknown word " + in_quotes(words[0]) +
                           " (expected 'track <name>', 'repeat', 'end' or a key such as 12.5s 1.0 smooth)");
        else
            parse_key(words);
    }

private:
    void fail(int at_line, std::string message) { result.errors.push_back({at_line, std::move(message)}); }

    void sort_errors()
    {
        std::stable_sort(result.errors.begin(), result.errors.end(),
                         [](const ChoreographyError& a, const ChoreographyError& b) { return a.line < b.line; });
    }

    void close_track()
    {
        if (current && current->keys.empty())
            fail(current->line, "track " + in_quotes(current->name) + " has no keys");
        current = nullptr;
    }

    bool expect_no_more(const Tokens& words, size_t position)
    {
        if (position < words.size()) {
            fail(line, "unexpected " + in_quotes(words[position]) + " at the end of the line");
            return false;
        }
        return true;
    }

    void parse_track_header(const Tokens& words)
    {
        if (repeat) {
            fail(line, "'track' inside a repeat block (missing 'end' for the repeat on line " +
                           std::to_string(repeat->line) + "?)");
            return;
        }
        if (words.size() != 2) {
            fail(line, "'track' needs one name, as in: track planetX");
            return;
        }
        // The previous track ends even if the new name is then refused, so the keys that follow
        // are not added to the wrong track.
        close_track();
        const std::string name(words[1]);
        for (const TrackText& track : result.tracks) {
            if (track.name == name) {
                fail(line, "track " + in_quotes(name) + " is already defined on line " + std::to_string(track.line));
                return;
            }
        }
        if (const std::string problem = track_name_problem(name); !problem.empty()) {
            fail(line, problem);
            return;
        }
        result.tracks.push_back({name, line, {}, {}, {}});
        // Taken after push_back, which may move every track in memory; close_track has already
        // cleared the old pointer.
        current = &result.tracks.back();
    }

    void parse_repeat(const Tokens& words)
    {
        if (!current) {
            fail(line, "'repeat' before any 'track' line");
            return;
        }
        if (repeat) {
            fail(line, "'repeat' inside a repeat block");
            return;
        }
        const auto count = words.size() >= 2 ? parse_number<int64_t>(words[1]) : std::nullopt;
        if (words.size() < 4 || words[2] != "every" || !count) {
            fail(line, "write a repeat as: repeat <count> every <time>, as in: repeat 32 every 1s");
            return;
        }
        if (*count < 1 || *count > most_repeats) {
            fail(line, "repeat count must be from 1 to " + std::to_string(most_repeats));
            return;
        }
        // The time starts after 'repeat', the count and 'every', and may take one word (1s) or two
        // (row 10).
        size_t position = 3;
        std::string error;
        const auto period = parse_time(words, position, error);
        if (!period) {
            fail(line, error);
            return;
        }
        // With a period of 0 the second pass would land on the rows of the first, and a negative
        // one would run backwards.
        if (*period <= 0) {
            fail(line, "repeat period must be longer than 0");
            return;
        }
        if (!expect_no_more(words, position))
            return;
        repeat = RepeatBlock{line, *count, *period, {}};
    }

    void parse_end(const Tokens& words)
    {
        if (!repeat) {
            fail(line, "'end' without 'repeat'");
            return;
        }
        if (!expect_no_more(words, 1))
            return;
        // Taken out and cleared before the checks below, so the block is closed whichever of them
        // fails.
        const RepeatBlock block = std::move(*repeat);
        repeat.reset();
        if (block.keys.empty()) {
            fail(block.line, "repeat block has no keys");
            return;
        }
        // `current` is set here: a repeat opens only inside a track, and a 'track' line is refused
        // while the block is open.
        const int block_index = int(current->repeats.size());
        current->repeats.push_back({block.line, line});
        // Counted before any key is laid down: a short text can ask for billions.
        const uint64_t laid_down = uint64_t(block.count) * block.keys.size();
        // The subtraction cannot wrap, because key_total never passes the limit. A block that
        // exactly fills the remaining room is accepted.
        if (laid_down > most_track_keys - key_total) {
            fail(block.line, "repeat lays down " + std::to_string(laid_down) +
                                 " keys, which takes the choreography past " + std::to_string(most_track_keys) +
                                 " keys");
            return;
        }
        for (int64_t pass = 0; pass < block.count; ++pass) {
            for (const KeyLine& key_line : block.keys) {
                // A key at 2s under "repeat 3 every 1s" lands on rows 20, 30 and 40. The sum is
                // made in 64 bits and checked before it is narrowed. Passes may not overlap: keys
                // at 0s and 1.5s with that period give rows 0, 15, then 10, which append_key
                // refuses.
                const int64_t row = int64_t(key_line.key.row) + pass * block.period_rows;
                if (!fits_row(row)) {
                    fail(key_line.line, "repeated key runs past the last row");
                    return;
                }
                TrackKey key = key_line.key;
                key.row = int32_t(row);
                if (!append_key(key, {key_line.line, block_index}))
                    return; // one report per block is enough
            }
        }
    }

    void parse_key(const Tokens& words)
    {
        if (!current) {
            fail(line, "key before any 'track' line");
            return;
        }
        size_t position = 0;
        std::string error;
        const auto row = parse_time(words, position, error);
        if (!row) {
            fail(line, error);
            return;
        }
        // `position` is now past the time: 1 for "12.5s 1.0 smooth", 2 for "row 125 1.0 smooth".
        // Two more words must follow.
        if (position + 2 > words.size()) {
            fail(line, "a key needs a time, a value and an interpolation, as in: 12.5s 1.0 smooth");
            return;
        }
        const auto value = parse_value(words[position]);
        if (!value) {
            fail(line, "bad value " + in_quotes(words[position]));
            return;
        }
        const auto interpolation = interpolation_from_name(words[position + 1]);
        if (!interpolation) {
            fail(line,
                 "unknown interpolation " + in_quotes(words[position + 1]) + " (use step, linear, smooth or ramp)");
            return;
        }
        if (!expect_no_more(words, position + 2))
            return;
        const TrackKey key{*row, *value, *interpolation};
        // A key in a block is only stored; its order is checked at 'end'. The -1 marks a plain
        // key, which choreography_edit.cpp tells from a repeated one by the sign.
        if (repeat)
            repeat->keys.push_back({key, line});
        else
            append_key(key, {line, -1});
    }

    // Both plain and repeated keys enter the track here, which keeps its rows strictly increasing
    // and gives keys and origins matching indexes. Needs an open track; false means an error was
    // recorded and nothing added.
    bool append_key(const TrackKey& key, KeyOrigin origin)
    {
        const int key_line = origin.line;
        if (!current->keys.empty() && current->keys.back().row >= key.row) {
            const int32_t previous = current->keys.back().row;
            fail(key_line, "row " + std::to_string(key.row) + " does not come after row " + std::to_string(previous) +
                               " (keys must be in increasing time, each on its own row)");
            return false;
        }
        if (key_total == most_track_keys) {
            fail(key_line, "more than " + std::to_string(most_track_keys) + " keys in the choreography");
            return false;
        }
        current->keys.push_back(key);
        current->origins.push_back(origin);
        ++key_total;
        return true;
    }

    Choreography result;
    TrackText* current = nullptr; // points into result.tracks, which only grows at its end
    // Set from a valid 'repeat' line until its 'end'.
    std::optional<RepeatBlock> repeat;
    size_t key_total = 0; // over all tracks
    int line = 0;
};

// A choreography is text: a control character other than a tab or a line
// end means some other file was given, which one line says instead of a
// complaint about each of its lines.
std::optional<ChoreographyError> find_control_character(std::string_view text)
{
    int line = 1;
    for (const char character : text) {
        // Made unsigned so that the bytes of UTF-8 letters, negative where char is signed, do not
        // pass for control characters.
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '\n') {
            ++line;
        } else if (byte < 0x20 && byte != '\t' && byte != '\r') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return ChoreographyError{line,
                                     std::string("not choreography text: a control character (byte ") + hex + ")"};
        }
    }
    return std::nullopt;
}

} // namespace

Choreography parse_choreography(std::string_view text)
{
    if (const auto error = find_control_character(text))
        return Choreography{{}, {*error}};
    ChoreographyParser parser;
    int line_number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        parser.parse_line(text.substr(start, end - start), ++line_number);
        start = end + 1;
    }
    return parser.finish();
}
