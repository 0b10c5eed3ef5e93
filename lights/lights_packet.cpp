/*
 * Turns the four group values into light colours, and those colours into the bytes of the lights
 * datagram. light_colour works out one group, stage_colours spreads it over the group's entries,
 * and build_lights_datagram writes them behind the header.
 */
#include "lights/lights_packet.h"

#include <algorithm>

namespace {

struct ColourRule {
    float red;
    float green;
    float blue;
};
constexpr ColourRule neutral_white = {200.0f, 200.0f, 200.0f};
constexpr ColourRule warm_tone = {186.0f, 147.0f, 104.0f};

uint8_t colour_channel(float base, float scale)
{
    // The range test comes before the cast because converting a float that does not fit the
    // integer is undefined behaviour.
    const float product = base * scale;
    // The negated test is also true for NaN.
    if (!(product >= -2147483648.0f && product < 2147483648.0f))
        return 0;
    const auto whole = static_cast<int32_t>(product);
    // Values wrap rather than stop at 255: 200 * 1.375 is 275, which gives 19.
    return static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xFFu);
}

} // namespace

LightColour light_colour(float value)
{
    // NaN fails this comparison and takes the warm branch, where each channel then becomes 0. From
    // 1.5 up to 2 the warm scale is negative: 1.75 gives -0.25, so red is -46 after truncation and
    // wraps to 210.
    const bool white = value < 1.5f;
    const ColourRule& base = white ? neutral_white : warm_tone;
    const float scale = white ? value : static_cast<float>(static_cast<double>(value) - 2.0);
    return {colour_channel(base.red, scale), colour_channel(base.green, scale), colour_channel(base.blue, scale)};
}

StageColours stage_colours(float front, float back, float left, float right)
{
    using namespace lights_layout;
    const float values[group_count] = {front, back, left, right};
    StageColours colours;
    for (size_t group = 0; group < group_count; ++group) {
        const LightColour colour = light_colour(values[group]);
        std::fill(colours.begin() + group_first_entry[group], colours.begin() + group_first_entry[group + 1], colour);
    }
    return colours;
}

void build_lights_datagram(float front, float back, float left, float right,
                           uint8_t (&datagram)[lights_layout::datagram_size])
{
    using namespace lights_layout;
    std::copy(header.begin(), header.end(), datagram);
    const StageColours colours = stage_colours(front, back, left, right);
    for (size_t entry = 0; entry < entry_count; ++entry) {
        uint8_t* bytes = datagram + entry_offset(entry);
        bytes[0] = entry_start;
        bytes[id_in_entry] = light_ids[entry];
        bytes[2] = 0x00;
        bytes[red_in_entry] = colours[entry].red;
        bytes[red_in_entry + 1] = colours[entry].green;
        bytes[red_in_entry + 2] = colours[entry].blue;
    }
}
