#include "tools/texture-gen/planet_model.h"
#include "tools/texture-gen/textures.h"

#include <cmath>

namespace {

// A full-scale flow (1.0) moves this many degrees per cycle: flowmap.frag's
// FLOW_REACH (0.035 of the texture) in u and in v.
constexpr float kDegreesPerUnitU = 0.035f * 360.0f;
constexpr float kDegreesPerUnitV = 0.035f * 180.0f;

struct Flow {
    float east = 0.0f;  // degrees of longitude per cycle
    float north = 0.0f; // degrees of latitude per cycle
};

// Circulation around the storms, blended over the band drift. The sense
// matches the winding painted into the colour map, and each storm turns
// with the bands that shear past its two sides.
Flow around_storms(Flow flow, float longitude, float latitude)
{
    for (const Storm& storm : planet_storms()) {
        StormLocal local = storm_local(storm, longitude, latitude);
        float squared = local.distance * local.distance;
        if (squared > 9.0f)
            continue;
        float weight = std::exp(-1.2f * squared);
        float sense = storm.spin > 0.0f ? 1.0f : -1.0f;
        float swirl = 0.4f * std::exp(0.5f - squared); // strongest near r = 0.7
        Flow circulation{sense * local.y * swirl * storm.radius_longitude,
                         -sense * local.x * swirl * storm.radius_latitude};
        flow.east += (circulation.east - flow.east) * weight;
        flow.north += (circulation.north - flow.north) * weight;
    }
    return flow;
}

uint8_t encode_direction(float component)
{
    return srgb_byte_for_linear(0.5f + 0.5f * std::clamp(component, -1.0f, 1.0f));
}

} // namespace

Image paint_planet_flow(int width, int height)
{
    Image image = Image::blank(width, height);
    for (int y = 0; y < height; ++y) {
        float latitude = pixel_latitude(y, height);
        for (int x = 0; x < width; ++x) {
            float longitude = pixel_longitude(x, width);
            float wobble = planet_noise(longitude, latitude, 12, 3.0f, 3, 51u);
            Flow flow{band_drift(latitude + 1.2f * wobble), 0.0f};
            flow = around_storms(flow, longitude, latitude);
            // Spread over about a whole cycle, so no two neighbouring regions blend in step.
            float phase = 0.5f + 1.2f * planet_noise(longitude, latitude, 6, 1.0f, 3, 52u);
            // Texture v runs southwards, so northward flow is negative in G.
            image.set(x, y, encode_direction(flow.east / kDegreesPerUnitU),
                      encode_direction(-flow.north / kDegreesPerUnitV), 255, to_byte(phase));
        }
    }
    return image;
}
