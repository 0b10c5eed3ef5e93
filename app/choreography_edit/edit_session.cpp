#include "app/choreography_edit/edit_session.h"

#include "app/choreography_edit/choreography_save.h"
#include "app/settings/production_files.h"
#include "sync/track_file_format.h"
#include "sync/track_names.h"
#include "tools/track-compiler/choreography_edit.h"
#include "tools/track-compiler/choreography_parser.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr size_t track_count = std::size(track_names::production_tracks);

bool same_keys(const std::vector<TrackKey>& a, const std::vector<TrackKey>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_track_key);
}

std::string no_text_reason()
{
    return std::string("no ") + choreography_file + " beside the tracks: editing is off";
}

// The production's tracks as the text holds them, or the text's first error.
struct TextKeys {
    // Both lists run parallel to production_tracks, so index i means the same track in each.
    // inText tells a track that is absent from the text from one that is there without keys.
    std::vector<std::vector<TrackKey>> keys = std::vector<std::vector<TrackKey>>(track_count);
    std::vector<bool> inText = std::vector<bool>(track_count, false);
    std::string error;
};

// On an error the lists stay at their empty defaults, so callers must look at error first. Only
// the first error is reported, in the form file:line: message.
TextKeys keys_of_text(const std::string& text)
{
    TextKeys result;
    const Choreography parsed = parse_choreography(text);
    if (!parsed.errors.empty()) {
        result.error = std::string(choreography_file) + ":" + std::to_string(parsed.errors.front().line) + ": " +
                       parsed.errors.front().message;
        return result;
    }
    // Tracks of the text that are not among the production's are passed over.
    for (const TrackText& track : parsed.tracks) {
        for (size_t i = 0; i < track_count; ++i) {
            if (track.name == track_names::production_tracks[i]) {
                result.keys[i] = track.keys;
                result.inText[i] = true;
            }
        }
    }
    return result;
}

// keys must be sorted by row, as the binary search relies on it, and they stay sorted with one key
// per row. With keys at rows 0, 10 and 20, a key for row 10 replaces the old one and a key for row
// 15 goes in before 20.
void put_key(std::vector<TrackKey>& keys, const TrackKey& key)
{
    const auto at =
        std::lower_bound(keys.begin(), keys.end(), key.row, [](const TrackKey& k, int32_t row) { return k.row < row; });
    if (at != keys.end() && at->row == key.row) {
        *at = key;
    } else {
        keys.insert(at, key);
    }
}

bool remove_key(std::vector<TrackKey>& keys, int32_t row)
{
    const auto at = std::find_if(keys.begin(), keys.end(), [&](const TrackKey& key) { return key.row == row; });
    if (at == keys.end()) {
        return false;
    }
    keys.erase(at);
    return true;
}

} // namespace

EditSession::EditSession(std::filesystem::path folder) : folder_(std::move(folder))
{
    const std::lock_guard lock(mutex_);
    message_ = load_text();
    editable_ = message_.empty();
    if (editable_) {
        savedKeys_.assign(textKeys_.begin(), textKeys_.end()); // the build compiled the files from this text
        keys_->savedTracks = savedKeys_; // nothing has taken these keys yet
    }
}

// Members are changed only after the text has been read and parsed without error, so a failed load
// leaves the session as it was.
std::string EditSession::load_text()
{
    std::string text;
    std::string problem;
    if (!std::filesystem::exists(folder_ / choreography_file)) {
        return no_text_reason();
    }
    if (!read_choreography_text(folder_, text, problem)) {
        return problem;
    }
    TextKeys parsed = keys_of_text(text);
    if (!parsed.error.empty()) {
        return parsed.error;
    }
    loadedText_ = std::move(text);
    // Copied before the same lists are moved into the new snapshot below.
    textKeys_ = parsed.keys;
    auto keys = std::make_shared<EditedKeys>();
    // The revision goes on counting across a reload. Starting again at 1 would make take_newer
    // hold the new keys for old ones.
    keys->revision = keys_ ? keys_->revision + 1 : 1;
    keys->tracks = std::move(parsed.keys);
    keys->inText = std::move(parsed.inText);
    keys_ = std::move(keys);
    // History entries hold whole key lists from the old text; undoing one would bring those back
    // over the new text.
    undo_.clear();
    redo_.clear();
    conflict_ = false;
    generation_.fetch_add(1, std::memory_order_release);
    return {};
}

EditStatus EditSession::status() const
{
    const std::lock_guard lock(mutex_);
    EditStatus status;
    status.editable = editable_;
    status.revision = keys_ ? keys_->revision : 0;
    status.unsaved = unsaved();
    status.canUndo = !undo_.empty();
    status.canRedo = !redo_.empty();
    status.conflict = conflict_;
    status.message = message_;
    return status;
}

// Keys are compared rather than a flag kept, so undoing back to the loaded or saved state counts
// as saved again. The caller holds the mutex.
bool EditSession::unsaved() const
{
    if (!keys_) {
        return false;
    }
    for (size_t i = 0; i < track_count; ++i) {
        if (!same_keys(keys_->tracks[i], textKeys_[i])) {
            return true;
        }
    }
    return false;
}

EditAnswer EditSession::refused(int status, std::string reason) const
{
    EditAnswer answer;
    answer.status = status;
    answer.error = std::move(reason);
    answer.revision = keys_ ? keys_->revision : 0;
    return answer;
}

EditAnswer EditSession::changed(std::string message)
{
    auto keys = std::make_shared<EditedKeys>(*keys_);
    keys->revision = keys_->revision + 1;
    keys->savedTracks = savedKeys_;
    keys_ = std::move(keys);
    generation_.fetch_add(1, std::memory_order_release);
    return {200, {}, keys_->revision, std::move(message), false};
}

// Leaves the revision alone, so changed() has to follow under the same lock; without it take_newer
// would not hand out the new keys. Setting inText makes save consider a track that the text did
// not have.
void EditSession::put(const std::vector<TrackKeys>& tracks)
{
    auto keys = std::make_shared<EditedKeys>(*keys_);
    for (const TrackKeys& track : tracks) {
        keys->tracks[track.track] = track.keys;
        keys->inText[track.track] = true;
    }
    keys_ = std::move(keys);
}

EditAnswer EditSession::apply(const EditStep& step)
{
    const std::lock_guard lock(mutex_);
    if (!editable_) {
        return refused(409, no_text_reason());
    }
    // An edit made on an older revision is refused, not merged: its rows may no longer mean what
    // the page showed.
    if (step.baseRevision != keys_->revision) {
        return refused(409, "the choreography changed meanwhile (revision " + std::to_string(keys_->revision) +
                                "); showing it now");
    }
    HistoryEntry entry;
    for (const TrackChange& change : step.changes) {
        // A track named by two changes has a single pair of lists. The second change works on the
        // result of the first, while before keeps the keys as they were ahead of the whole step.
        auto done = std::find_if(entry.after.begin(), entry.after.end(),
                                 [&](const TrackKeys& track) { return track.track == change.track; });
        if (done == entry.after.end()) {
            entry.before.push_back({change.track, keys_->tracks[change.track]});
            entry.after.push_back({change.track, keys_->tracks[change.track]});
            done = std::prev(entry.after.end());
        }
        // The work is done on the copy in entry.after, so a refusal here or below leaves the
        // current keys untouched. Removing comes before putting, which lets one change move a key:
        // remove row 10, put row 12.
        for (const int32_t row : change.remove) {
            if (!remove_key(done->keys, row)) {
                return refused(400, std::string("track ") + track_names::production_tracks[change.track] +
                                        ": no key at row " + std::to_string(row) + " to remove");
            }
        }
        for (const TrackKey& key : change.put) {
            put_key(done->keys, key);
        }
    }
    size_t total = 0;
    for (size_t i = 0; i < track_count; ++i) {
        total += keys_->tracks[i].size();
    }
    for (size_t i = 0; i < entry.after.size(); ++i) {
        // The difference wraps when a track loses keys, and the unsigned sum wraps back: a total
        // of 100 with 5 keys before and 3 after gives 98.
        total += entry.after[i].keys.size() - entry.before[i].keys.size();
    }
    if (total > most_track_keys) {
        return refused(400, "the edit takes the choreography past " + std::to_string(most_track_keys) + " keys");
    }
    put(entry.after);
    undo_.push_back(std::move(entry));
    // The oldest step is dropped and can no longer be undone.
    if (undo_.size() > history_limit) {
        undo_.erase(undo_.begin());
    }
    // Redo entries hold whole key lists from before this edit, and redoing one could overwrite it.
    redo_.clear();
    return changed();
}

EditAnswer EditSession::move_in_history(const HistoryStep& step)
{
    const std::lock_guard lock(mutex_);
    if (!editable_) {
        return refused(409, no_text_reason());
    }
    // The page may leave the revision out, and the move then applies to whatever is current.
    if (step.baseRevision && *step.baseRevision != keys_->revision) {
        return refused(409, "the choreography changed meanwhile (revision " + std::to_string(keys_->revision) +
                                "); showing it now");
    }
    const bool undo = step.move == HistoryMove::undo;
    std::vector<HistoryEntry>& from = undo ? undo_ : redo_;
    std::vector<HistoryEntry>& onto = undo ? redo_ : undo_;
    if (from.empty()) {
        return refused(409, undo ? "nothing to undo" : "nothing to redo");
    }
    // The keys are copied in before the entry is moved away on the next line. The entry changes
    // lists whole, with before and after, so it can be taken back in the other direction. The
    // revision still rises: an undo at revision 8 gives 9, not 7.
    put(undo ? from.back().before : from.back().after);
    onto.push_back(std::move(from.back()));
    from.pop_back();
    return changed();
}

EditAnswer EditSession::save()
{
    const std::lock_guard lock(mutex_);
    if (!editable_) {
        return refused(409, no_text_reason());
    }
    std::string onDisk;
    std::string problem;
    if (!read_choreography_text(folder_, onDisk, problem)) {
        message_ = problem;
        generation_.fetch_add(1, std::memory_order_release);
        return refused(500, problem);
    }
    // Someone else's change to the text would be lost by writing over it, so a text that differs
    // from the loaded one stops the save before any file is touched. The edits stay in memory, but
    // reload drops them.
    if (onDisk != loadedText_) {
        conflict_ = true;
        message_ = std::string(choreography_file) +
                   " changed on disk since it was loaded; nothing was saved. Load the new text to go on";
        generation_.fetch_add(1, std::memory_order_release);
        EditAnswer answer = refused(409, message_);
        answer.conflict = true;
        return answer;
    }
    // The edits go into a copy, one track after another, so a failure midway leaves loadedText_
    // matching the disk.
    std::string text = loadedText_;
    std::vector<TrackToSave> tracks;
    for (size_t i = 0; i < track_count; ++i) {
        const char* name = track_names::production_tracks[i];
        if (!keys_->inText[i]) {
            continue;
        }
        // Tracks whose keys equal those of the text are not rewritten in it.
        if (!same_keys(keys_->tracks[i], textKeys_[i])) {
            TrackTextEdit edit = edit_track_text(text, name, keys_->tracks[i]);
            if (!edit.error.empty()) {
                return refused(500, std::string("cannot write the edits of ") + name + " into the text: " + edit.error);
            }
            text = std::move(edit.text);
        }
        // The track files are judged apart from the text, by savedKeys_. No value means the file's
        // contents are not known, as after a reload, and the file is written even if nothing was
        // edited.
        if (!savedKeys_[i] || !same_keys(keys_->tracks[i], *savedKeys_[i])) {
            tracks.push_back({name, keys_->tracks[i]});
        }
    }
    problem = save_choreography(folder_, text, tracks);
    // Some files may already be written, but savedKeys_ is left alone, so the next save writes all
    // of them again.
    if (!problem.empty()) {
        message_ = problem;
        generation_.fetch_add(1, std::memory_order_release);
        return refused(500, problem);
    }
    // Disk and memory agree from here on, and these become the base for the next save. The undo
    // and redo lists are kept, so a step can be undone after saving.
    loadedText_ = std::move(text);
    textKeys_ = keys_->tracks;
    savedKeys_.assign(keys_->tracks.begin(), keys_->tracks.end());
    conflict_ = false;
    message_ = "saved " + std::string(choreography_file) + " and " + std::to_string(tracks.size()) +
               (tracks.size() == 1 ? " track" : " tracks");
    return changed(message_);
}

EditAnswer EditSession::reload()
{
    const std::lock_guard lock(mutex_);
    const std::string problem = load_text();
    if (!problem.empty()) {
        return refused(422, problem);
    }
    editable_ = true;
    // The files may not have been compiled from the new text: the next save writes them all.
    savedKeys_.assign(track_count, std::nullopt);
    keys_->savedTracks = savedKeys_; // taken only once the lock is let go
    message_ = "loaded " + std::string(choreography_file) + " again";
    return {200, {}, keys_->revision, message_, false};
}

// Does not wait: if the mutex is taken it returns null and leaves seen alone, so the next call
// tries again. Revisions in between are skipped: with seen at 4 and the session at 7, the caller
// gets 7 at once.
std::shared_ptr<const EditedKeys> EditSession::take_newer(uint64_t& seen)
{
    const std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !keys_ || keys_->revision <= seen) {
        return nullptr;
    }
    seen = keys_->revision;
    return keys_;
}
