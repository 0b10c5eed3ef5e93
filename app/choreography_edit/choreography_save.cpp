/*
 * Writes an edited choreography to its folder, track files first and the text last, and reads the
 * text back for comparison. Both functions report trouble as a line of text for the caller to
 * show. Writing stops at the first file that fails.
 */
#include "app/choreography_edit/choreography_save.h"

#include "app/settings/production_files.h"
#include "assets/whole_file.h"
#include "assets/whole_file_reading.h"
#include "sync/track_writer.h"
#include "tools/track-compiler/track_file_names.h"

#include "tools/track-compiler/choreography_parser.h"

#include <cstring>

std::string save_choreography(const std::filesystem::path& folder, const std::string& text,
                              const std::vector<TrackToSave>& tracks)
{
    for (const TrackToSave& track : tracks) {
        const std::filesystem::path path = folder / track_file_name(track.name);
        std::string problem;
        if (!write_track_file(path.string(), track.keys, &problem)) {
            return path.filename().string() + ": cannot write the track file (" + problem + ")";
        }
    }
    // The text goes last so that a failed track file leaves the old text on disk.
    // EditSession::save then still finds the text it loaded and can be tried again without a
    // conflict.
    const std::string problem =
        write_whole_file(folder / choreography_file, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (!problem.empty()) {
        return std::string(choreography_file) + ": cannot write the text (" + problem + ")";
    }
    return {};
}

bool read_choreography_text(const std::filesystem::path& folder, std::string& text, std::string& problem)
{
    std::vector<uint8_t> bytes;
    // longest_choreography bounds what is read into memory.
    const FileRead read = read_whole_file((folder / choreography_file).string(), longest_choreography, bytes);
    switch (read.failure) {
    case FileReadFailure::none:
        text.assign(bytes.begin(), bytes.end());
        return true;
    case FileReadFailure::too_long:
        problem = std::string(choreography_file) + " is too long to be a choreography";
        return false;
    // Both failures carry a system error, worded after the switch; text is left as it was.
    case FileReadFailure::cannot_open:
    case FileReadFailure::cannot_read:
        break;
    }
    problem = std::string("cannot read ") + choreography_file + ": " + std::strerror(read.systemError);
    return false;
}
