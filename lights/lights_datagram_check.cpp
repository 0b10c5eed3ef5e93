/*
 * Reads a lights datagram back and reports the first thing that departs from the layout, in words.
 * The checks run from size to header to entries, group by group, and the colour found in each
 * group ends up in a LightsReading. An empty text means no problem throughout, which is how the
 * helpers pass their result up.
 */
#include "lights/lights_datagram_check.h"

namespace {

using namespace lights_layout;

std::string byte_text(uint8_t value)
{
    static const char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

std::string check_header(const uint8_t* data)
{
    for (size_t i = 0; i < header.size(); ++i)
        if (data[i] != header[i])
            return "header byte " + std::to_string(i) + " is " + byte_text(data[i]) + ", expected " +
                   byte_text(header[i]);
    return {};
}

LightColour entry_colour(const uint8_t* entry)
{
    return {entry[red_in_entry], entry[red_in_entry + 1], entry[red_in_entry + 2]};
}

std::string check_entry(const uint8_t* data, size_t entry)
{
    const uint8_t* bytes = data + entry_offset(entry);
    const std::string where =
        "entry " + std::to_string(entry) + " (offset " + std::to_string(entry_offset(entry)) + ")";
    // The id between these two fixed bytes is checked separately below, so that its message can
    // give both the found and the expected id.
    if (bytes[0] != entry_start || bytes[2] != 0x00)
        return where + " does not have the form 0x01, id, 0x00";
    if (bytes[id_in_entry] != light_ids[entry])
        return where + " has light id " + std::to_string(bytes[id_in_entry]) + ", expected " +
               std::to_string(light_ids[entry]);
    return {};
}

} // namespace

std::string check_lights_datagram(const uint8_t* data, size_t size, LightsReading* reading)
{
    // This must come first: the checks after it index into the data without looking at the size
    // again.
    if (size != datagram_size)
        return std::to_string(size) + " bytes, expected " + std::to_string(datagram_size);
    if (std::string problem = check_header(data); !problem.empty())
        return problem;
    // Filled locally and copied out only after the last check, so a datagram with a problem leaves
    // the caller's reading untouched.
    LightsReading read;
    for (size_t group = 0; group < group_count; ++group) {
        const size_t first = group_first_entry[group];
        // The group's first light sets the colour the others are compared with. The loop starts at
        // that same entry, so its markers and id are checked too.
        read.groups[group] = entry_colour(data + entry_offset(first));
        for (size_t entry = first; entry < group_first_entry[group + 1]; ++entry) {
            if (std::string problem = check_entry(data, entry); !problem.empty())
                return problem;
            if (!(entry_colour(data + entry_offset(entry)) == read.groups[group]))
                return std::string("the ") + group_names[group] + " group's lights differ in colour (light " +
                       std::to_string(light_ids[entry]) + ")";
        }
    }
    *reading = read;
    return {};
}

std::string format_lights_reading(const LightsReading& reading)
{
    std::string line;
    for (size_t group = 0; group < group_count; ++group) {
        const LightColour& colour = reading.groups[group];
        if (group > 0)
            line += ' ';
        line += std::string(group_names[group]) + ' ' + std::to_string(colour.red) + ' ' +
                std::to_string(colour.green) + ' ' + std::to_string(colour.blue);
    }
    return line;
}
