#include "tools/texture-gen/planet_model.h"
#include "tools/texture-gen/textures.h"

#include <cmath>

namespace {

// Where a surface point takes its colour from: band edges pushed about by
// turbulence, then wound up around every storm.
struct Displaced {
    float longitude = 0.0f;
    float latitude = 0.0f;
};

Displaced turbulent(float longitude, float latitude)
{
    // Two rounds of warping: the first bends the bands in long waves, the
    // second, fed by the first, curls their edges into eddies. Features are
    // long along the bands: the latitude stretch is large.
    float wave = planet_noise(longitude, latitude, 12, 3.0f, 4, 11u);
    float drift = planet_noise(longitude, latitude, 10, 2.0f, 4, 13u);
    float warped_longitude = longitude + 6.0f * drift;
    float warped_latitude = latitude + 1.8f * wave;
    float curl_a = planet_noise(warped_longitude, warped_latitude, 48, 2.0f, 5, 12u);
    float curl_b = planet_noise(warped_longitude, warped_latitude, 48, 2.0f, 5, 14u);
    return {warped_longitude + 3.0f * curl_a, warped_latitude + 1.1f * curl_b};
}

Displaced wound_by_storms(Displaced point)
{
    for (const Storm& storm : planet_storms()) {
        StormLocal local = storm_local(storm, point.longitude, point.latitude);
        float squared = local.distance * local.distance;
        if (squared > 9.0f)
            continue;
        float angle = storm.spin * std::exp(-0.9f * squared);
        float c = std::cos(angle);
        float s = std::sin(angle);
        point.longitude = storm.longitude + (c * local.x - s * local.y) * storm.radius_longitude;
        point.latitude = storm.latitude + (s * local.x + c * local.y) * storm.radius_latitude;
    }
    return point;
}

Colour streaked(Colour colour, Displaced point)
{
    float streaks = planet_noise(point.longitude, point.latitude, 24, 7.0f, 6, 21u);
    float fine = planet_noise(point.longitude, point.latitude, 96, 3.0f, 4, 23u);
    float tint = planet_noise(point.longitude, point.latitude, 8, 3.0f, 4, 22u);
    colour = scale(colour, 1.0f + 0.16f * streaks + 0.06f * fine);
    // Some stretches of the belts run redder, some paler.
    return mix(colour, Colour{0.74f, 0.44f, 0.30f}, std::max(0.0f, tint) * 0.45f);
}

Colour polar_mottling(Colour colour, float longitude, float latitude)
{
    float polar = smoothstep(50.0f, 75.0f, std::fabs(latitude));
    if (polar <= 0.0f)
        return colour;
    float mottle = planet_noise(longitude, latitude, 40, 1.3f, 5, 31u);
    return scale(colour, 1.0f + polar * (0.3f * mottle - 0.16f));
}

Colour with_storms(Colour colour, float longitude, float latitude)
{
    for (const Storm& storm : planet_storms()) {
        StormLocal local = storm_local(storm, longitude, latitude);
        if (local.distance > 2.0f)
            continue;
        float edge = 0.08f * planet_noise(longitude, latitude, 64, 1.0f, 3, 41u);
        float r = local.distance + edge;
        float ring = std::exp(-((r - 0.95f) / 0.16f) * ((r - 0.95f) / 0.16f));
        colour = mix(colour, storm.ring, 0.75f * ring);
        // The core keeps some of the wound-up surroundings, so it shows
        // spiral streaks rather than a flat disc.
        colour = mix(colour, mix(storm.core, colour, 0.25f), smoothstep(0.95f, 0.5f, r));
    }
    return colour;
}

} // namespace

Image paint_planet_colour(int width, int height)
{
    Image image = Image::blank(width, height);
    for (int y = 0; y < height; ++y) {
        float latitude = pixel_latitude(y, height);
        for (int x = 0; x < width; ++x) {
            float longitude = pixel_longitude(x, width);
            Displaced source = wound_by_storms(turbulent(longitude, latitude));
            Colour colour = streaked(band_colour(source.latitude), source);
            colour = polar_mottling(colour, longitude, latitude);
            colour = with_storms(colour, longitude, latitude);
            image.set(x, y, to_byte(colour.r), to_byte(colour.g), to_byte(colour.b), 255);
        }
    }
    return image;
}
