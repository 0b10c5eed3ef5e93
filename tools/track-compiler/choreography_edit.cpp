#include "tools/track-compiler/choreography_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "tools/track-compiler/choreography_parser.h"
#include "tools/track-compiler/interpolation_names.h"

namespace {

constexpr int rows_per_second_whole = 10;
// Columns of a key line, as the choreography aligns its keys.
constexpr size_t time_column = 8;
constexpr size_t value_column = 6;

struct TextLine {
    std::string_view body; // without its line end
    std::string_view end;  // "\n", "\r\n" or "" for a last line without one
};

std::vector<TextLine> split_lines(std::string_view text)
{
    std::vector<TextLine> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            if (start < text.size())
                lines.push_back({text.substr(start), {}});
            break;
        }
        const bool crlf = newline > start && text[newline - 1] == '\r';
        const size_t body_end = crlf ? newline - 1 : newline;
        lines.push_back({text.substr(start, body_end - start), text.substr(body_end, newline + 1 - body_end)});
        start = newline + 1;
    }
    return lines;
}

std::string time_text(int32_t row)
{
    const int64_t whole = std::llabs(int64_t(row));
    std::string text = row < 0 ? "-" : "";
    text += std::to_string(whole / rows_per_second_whole);
    if (whole % rows_per_second_whole != 0)
        text += "." + std::to_string(whole % rows_per_second_whole);
    return text + "s";
}

// The shortest text the parser reads back as this very float (it reads a
// double and narrows it, which the float's own shortest text survives in
// all but rare cases; the double's text always does).
std::string value_text(float value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    double read_back = 0.0;
    std::from_chars(buffer, end, read_back);
    if (float(read_back) != value)
        end = std::to_chars(buffer, buffer + sizeof buffer, double(value)).ptr;
    return std::string(buffer, end);
}

std::string padded(std::string text, size_t width)
{
    text.resize(std::max(width, text.size() + 1), ' ');
    return text;
}

std::string value_and_interpolation(const TrackKey& key)
{
    const char* name = interpolation_name(key.interpolation);
    return padded(value_text(key.value), value_column) + (name ? name : "step");
}

bool holds_no_words(std::string_view body)
{
    return body.substr(0, body.find('#')).find_first_not_of(" \t\r") == std::string_view::npos;
}

// A changed key on a line of its own keeps the line's indentation, its time
// as the author wrote it, and its trailing comment.
std::string rewritten_key_line(std::string_view body, const TrackKey& key)
{
    const size_t comment = body.find('#');
    std::string_view keyPart = body.substr(0, comment);
    const std::string_view trailing = comment == std::string_view::npos ? std::string_view{} : body.substr(comment);
    const size_t first = keyPart.find_first_not_of(" \t");
    const std::string indentation(keyPart.substr(0, first));
    keyPart.remove_prefix(first);
    // The time is one word, or "row" and a number.
    size_t timeEnd = keyPart.find_first_of(" \t");
    if (keyPart.substr(0, timeEnd) == "row") {
        const size_t number = keyPart.find_first_not_of(" \t", timeEnd);
        timeEnd = keyPart.find_first_of(" \t", number);
    }
    const std::string time(keyPart.substr(0, timeEnd));
    std::string line = indentation + padded(time, time_column) + value_and_interpolation(key);
    if (!trailing.empty())
        line += "  " + std::string(trailing);
    return line;
}

// One track's lines of the text, after its header.
struct TrackPart {
    int first = 0; // the line after the header (1-based)
    int last = 0;  // the last line before the next track's header
};

class TrackRewriter {
public:
    TrackRewriter(const std::vector<TextLine>& lines, const TrackText& track, const std::vector<TrackKey>& keys,
                  std::string_view lineEnd)
        : lines_(lines), track_(track), lineEnd_(lineEnd)
    {
        for (const TrackKey& key : keys)
            wanted_[key.row] = key;
        keepBlocks();
    }

    // The part's new lines, each with its line end.
    std::string rewrite(const TrackPart& part)
    {
        std::map<int, size_t> keyAtLine; // plain key lines: line -> index into the old keys
        for (size_t i = 0; i < track_.keys.size(); ++i) {
            if (track_.origins[i].repeat < 0)
                keyAtLine[track_.origins[i].line] = i;
        }
        for (int line = part.first; line <= part.last; ++line) {
            const std::string_view body = lines_[size_t(line - 1)].body;
            if (const int block = blockStartingAt(line); block >= 0 && keptBlocks_[size_t(block)]) {
                emitNewKeysBefore(blockFirstRow_[size_t(block)]);
                for (; line <= track_.repeats[size_t(block)].end; ++line)
                    out_ += std::string(lines_[size_t(line - 1)].body) + lineEnd_;
                --line;
                continue;
            }
            if (const int block = blockStartingAt(line); block >= 0) {
                emitNewKeysBefore(blockFirstRow_[size_t(block)]);
                continue;
            }
            if (const int block = blockEndingAt(line); block >= 0) {
                // Laid out where it stood: its comments, then its keys.
                out_ += waiting_;
                waiting_.clear();
                emitNewKeysBefore(blockLastRow_[size_t(block)] + 1);
                continue;
            }
            const auto key = keyAtLine.find(line);
            if (key == keyAtLine.end()) {
                // A laid-out block keeps only its comments.
                if (!insideLaidOutBlock(line) || holds_no_words(body))
                    waiting_ += std::string(body) + lineEnd_;
                continue;
            }
            const TrackKey& old = track_.keys[key->second];
            const auto now = wanted_.find(old.row);
            if (now == wanted_.end())
                continue; // deleted, with its line
            emitNewKeysBefore(old.row);
            out_ += same_track_key(old, now->second) ? std::string(body) : rewritten_key_line(body, now->second);
            out_ += lineEnd_;
            wanted_.erase(now);
        }
        emitNewKeysBefore(INT32_MAX);
        out_ += waiting_;
        return out_;
    }

private:
    // A block stays as written when every key it lays down is kept as it is
    // and no other key falls among them; otherwise it is laid out as plain
    // keys, the only way a change inside it can be written.
    void keepBlocks()
    {
        keptBlocks_.assign(track_.repeats.size(), true);
        std::vector<int32_t> firstRow(track_.repeats.size(), INT32_MAX);
        std::vector<int32_t> lastRow(track_.repeats.size(), INT32_MIN);
        for (size_t i = 0; i < track_.keys.size(); ++i) {
            const int block = track_.origins[i].repeat;
            if (block < 0)
                continue;
            const TrackKey& key = track_.keys[i];
            firstRow[size_t(block)] = std::min(firstRow[size_t(block)], key.row);
            lastRow[size_t(block)] = std::max(lastRow[size_t(block)], key.row);
            const auto now = wanted_.find(key.row);
            if (now == wanted_.end() || !same_track_key(key, now->second))
                keptBlocks_[size_t(block)] = false;
        }
        for (size_t block = 0; block < keptBlocks_.size(); ++block) {
            size_t inside = 0;
            for (auto at = wanted_.lower_bound(firstRow[block]); at != wanted_.end() && at->first <= lastRow[block];
                 ++at)
                ++inside;
            size_t laid = 0;
            for (const KeyOrigin& origin : track_.origins)
                laid += origin.repeat == int(block) ? 1 : 0;
            if (inside != laid)
                keptBlocks_[block] = false;
        }
        blockFirstRow_ = firstRow;
        blockLastRow_ = lastRow;
        // A kept block's keys are written by its own lines.
        for (size_t block = 0; block < keptBlocks_.size(); ++block) {
            if (keptBlocks_[block])
                wanted_.erase(wanted_.lower_bound(firstRow[block]), wanted_.upper_bound(lastRow[block]));
        }
    }

    int blockStartingAt(int line) const
    {
        for (size_t block = 0; block < track_.repeats.size(); ++block) {
            if (track_.repeats[block].first == line)
                return int(block);
        }
        return -1;
    }

    int blockEndingAt(int line) const
    {
        for (size_t block = 0; block < track_.repeats.size(); ++block) {
            if (track_.repeats[block].end == line)
                return int(block);
        }
        return -1;
    }

    // A laid-out block's lines, 'repeat' and 'end' included.
    bool insideLaidOutBlock(int line) const
    {
        for (size_t block = 0; block < track_.repeats.size(); ++block) {
            if (!keptBlocks_[block] && line >= track_.repeats[block].first && line <= track_.repeats[block].end)
                return true;
        }
        return false;
    }

    // Before a line holding keys from `row` on: the new keys that come
    // earlier, then the comments met since the last key.
    void emitNewKeysBefore(int32_t row)
    {
        for (auto at = wanted_.begin(); at != wanted_.end() && at->first < row; at = wanted_.erase(at))
            out_ += key_line_text(at->second) + lineEnd_;
        out_ += waiting_;
        waiting_.clear();
    }

    const std::vector<TextLine>& lines_;
    const TrackText& track_;
    const std::string lineEnd_;
    std::map<int32_t, TrackKey> wanted_; // keys still to be written, by row
    std::vector<bool> keptBlocks_;
    std::vector<int32_t> blockFirstRow_;
    std::vector<int32_t> blockLastRow_;
    std::string out_;
    std::string waiting_; // comment and blank lines not yet placed
};

std::string joined(const std::vector<TextLine>& lines, int first, int last)
{
    std::string text;
    for (int line = first; line <= last; ++line)
        text += std::string(lines[size_t(line - 1)].body) + std::string(lines[size_t(line - 1)].end);
    return text;
}

} // namespace

std::string key_line_text(const TrackKey& key)
{
    return padded(time_text(key.row), time_column) + value_and_interpolation(key);
}

TrackTextEdit edit_track_text(std::string_view text, const std::string& track_name, const std::vector<TrackKey>& keys)
{
    const Choreography parsed = parse_choreography(text);
    if (!parsed.errors.empty())
        return {{}, "line " + std::to_string(parsed.errors.front().line) + ": " + parsed.errors.front().message};
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].row <= keys[i - 1].row)
            return {{}, "the keys are not in increasing row order"};
    }
    const std::vector<TextLine> lines = split_lines(text);
    const std::string lineEnd = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";
    const auto track = std::find_if(parsed.tracks.begin(), parsed.tracks.end(),
                                    [&](const TrackText& candidate) { return candidate.name == track_name; });
    if (track == parsed.tracks.end()) {
        // A track the text does not hold yet comes at its end.
        std::string result(text);
        if (!result.empty() && !result.ends_with('\n'))
            result += lineEnd;
        result += lineEnd + "track " + track_name + lineEnd;
        for (const TrackKey& key : keys)
            result += key_line_text(key) + lineEnd;
        return {result, {}};
    }
    const auto next = std::next(track);
    const int last = next == parsed.tracks.end() ? int(lines.size()) : next->line - 1;
    TrackRewriter rewriter(lines, *track, keys, lineEnd);
    std::string result = joined(lines, 1, track->line);
    if (!result.ends_with('\n'))
        result += lineEnd; // a header on the text's last line
    result += rewriter.rewrite({track->line + 1, last});
    result += joined(lines, last + 1, int(lines.size()));
    return {result, {}};
}
