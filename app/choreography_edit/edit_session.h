#pragma once

#include "app/choreography_edit/edit_request.h"
#include "sync/track_store.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The choreography being edited on the console: the text as loaded, the
// production's tracks' keys as edited, the undo history and the revision.
// The server's threads apply, save and reload under its lock; the frame
// loop takes the newest keys without ever waiting for that lock.

struct EditStatus {
    bool editable = false;
    uint64_t revision = 0;
    bool unsaved = false;
    bool canUndo = false;
    bool canRedo = false;
    bool conflict = false;
    std::string message; // the last save or reload, in one line
};

// What the show plays: every production track's keys at one revision.
struct EditedKeys {
    uint64_t revision = 0;
    std::vector<std::vector<TrackKey>> tracks; // in track_names::production_tracks order
    std::vector<bool> inText;                  // the text holds (or an edit made) the track
    // The keys the track files hold as far as the session knows (it wrote
    // or loaded them), so that a file read again can be told from its own save.
    std::vector<std::optional<std::vector<TrackKey>>> savedTracks;
};

// An answer to a request: 200 with the new revision, or a status and why.
struct EditAnswer {
    int status = 200;
    std::string error;
    uint64_t revision = 0;
    std::string message;
    bool conflict = false;
};

class EditSession {
public:
    // Steps of history kept; older ones are forgotten.
    static constexpr size_t history_limit = 500;

    // Loads the folder's choreography text; without one (or one that does
    // not parse) editing is off, said in the status's message.
    explicit EditSession(std::filesystem::path folder);

    EditStatus status() const;
    // Grows with every change of the status, for those who cache it.
    uint64_t status_generation() const { return generation_.load(std::memory_order_acquire); }

    EditAnswer apply(const EditStep& step);
    EditAnswer move_in_history(const HistoryStep& step);
    EditAnswer save();
    EditAnswer reload();

    // The frame loop's side: the keys when newer than `seen` (which then
    // moves on), or null when there is nothing newer or the lock is held.
    std::shared_ptr<const EditedKeys> take_newer(uint64_t& seen);

private:
    struct TrackKeys {
        size_t track = 0;
        std::vector<TrackKey> keys;
    };
    struct HistoryEntry {
        std::vector<TrackKeys> before;
        std::vector<TrackKeys> after;
    };

    std::string load_text(); // under the lock; empty when loaded
    EditAnswer refused(int status, std::string reason) const;
    EditAnswer changed(std::string message = {}); // under the lock: a new revision
    void put(const std::vector<TrackKeys>& tracks);
    bool unsaved() const;

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    bool editable_ = false;
    std::string loadedText_;                      // the text as on disk when loaded or saved
    std::vector<std::vector<TrackKey>> textKeys_; // the keys that text holds
    // The keys the track files hold, as far as known (not after a reload).
    std::vector<std::optional<std::vector<TrackKey>>> savedKeys_;
    std::shared_ptr<EditedKeys> keys_; // never changed once published
    std::vector<HistoryEntry> undo_;
    std::vector<HistoryEntry> redo_;
    bool conflict_ = false;
    std::string message_;
    std::atomic<uint64_t> generation_{0};
};
