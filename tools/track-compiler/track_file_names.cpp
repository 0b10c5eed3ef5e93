#include "tools/track-compiler/track_file_names.h"

#include <algorithm>
#include <cstring>

#include "production/production_content.h"
#include "sync/track_store.h"

namespace {

// Measured byte by byte, since the store's encoder stops at its buffer's end.
bool names_a_whole_path(const std::string& name)
{
    size_t encoded_length = 0;
    for (const char byte : name)
        encoded_length += std::strlen(encode_track_name(std::string(1, byte).c_str()));
    return std::strlen(production_content::track_base_name) + std::strlen("_") + encoded_length +
               std::strlen(".track") <=
           track_text_limit;
}

// '/' and '.' pass the encoding unchanged, so a name can spell ".." between
// slashes, which the file system takes as the folder above.
bool climbs_out(const std::string& name)
{
    const std::filesystem::path file = track_file_name(name);
    return std::any_of(file.begin(), file.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

std::string in_quotes(const std::string& name)
{
    return "'" + name + "'";
}

} // namespace

std::filesystem::path track_file_name(const std::string& track_name)
{
    return track_file_path(production_content::track_base_name, track_name.c_str());
}

std::string track_name_problem(const std::string& track_name)
{
    if (!names_a_whole_path(track_name))
        return "track name " + in_quotes(track_name) + " is too long for a track file name";
    if (track_name.starts_with('/'))
        return "track name " + in_quotes(track_name) + " starts with '/': track files stay inside the output folder";
    if (climbs_out(track_name))
        return "track name " + in_quotes(track_name) + " has a '..' part: track files stay inside the output folder";
    return "";
}
