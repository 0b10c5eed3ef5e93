/*
 * Checks where each track's file would land and, separately, writes the files. Both functions
 * build the path from the output folder and track_file_name, so the place checked matches the
 * place written. The writer does not repeat the check: callers must run it first and write only
 * when its list is empty.
 */
#include "tools/track-compiler/choreography_writer.h"

#include <system_error>

#include "sync/track_writer.h"
#include "tools/track-compiler/track_file_names.h"

namespace {

// Compares path parts without touching the disk, so both paths must already have their links
// resolved. Against /out, /out/a gives "a" and passes, while /other gives "../other" and fails.
bool lies_inside(const std::filesystem::path& place, const std::filesystem::path& folder)
{
    const std::filesystem::path relative = place.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

std::vector<ChoreographyError> find_tracks_leaving_folder(const Choreography& choreography,
                                                          const std::filesystem::path& output_dir)
{
    std::vector<ChoreographyError> errors;
    std::error_code folder_error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(output_dir, folder_error);
    for (const TrackText& track : choreography.tracks) {
        // The file itself may be a link: it is replaced, never written through.
        std::error_code error;
        // Resolves links in the part of the path that exists and keeps the rest, so subfolders not
        // yet made can be checked too.
        const std::filesystem::path place =
            std::filesystem::weakly_canonical((output_dir / track_file_name(track.name)).parent_path(), error);
        if (folder_error || error)
            errors.push_back({track.line, "cannot tell where track '" + track.name + "' would be written: " +
                                              (folder_error ? folder_error : error).message()});
        else if (!lies_inside(place, folder))
            errors.push_back({track.line, "track '" + track.name + "' would be written to " + place.string() +
                                              ", outside the output folder " + folder.string()});
    }
    return errors;
}

bool write_choreography(const Choreography& choreography, const std::filesystem::path& output_dir, std::string& error)
{
    // Stops at the first failure; files written before it stay in place.
    for (const TrackText& track : choreography.tracks) {
        const std::filesystem::path path = output_dir / track_file_name(track.name);
        std::error_code ignored; // a folder that cannot be made shows as a file that cannot be written
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::string problem;
        if (!write_track_file(path.string(), track.keys, &problem)) {
            error = path.string() + ": cannot write the track file (" + problem + ")";
            return false;
        }
    }
    return true;
}
