#include "tools/track-compiler/choreography_writer.h"

#include <system_error>

#include "sync/track_writer.h"

std::filesystem::path track_output_path(const std::filesystem::path& output_dir, const std::string& track_name)
{
    return output_dir / track_file_path("sync", track_name.c_str());
}

bool write_choreography(const Choreography& choreography, const std::filesystem::path& output_dir,
                        std::string& error)
{
    for (const TrackText& track : choreography.tracks) {
        const std::filesystem::path path = track_output_path(output_dir, track.name);
        // A "/" in a track name places its file in a subdirectory.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (!write_track_file(path.string(), track.keys)) {
            error = path.string() + ": cannot write the track file";
            return false;
        }
    }
    return true;
}
