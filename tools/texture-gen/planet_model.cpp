#include "tools/texture-gen/planet_model.h"

#include "tools/texture-gen/noise.h"

#include <cmath>
#include <numbers>

const std::vector<Band>& planet_bands()
{
    static const std::vector<Band> bands = {
        {90.0f, {0.55f, 0.51f, 0.47f}, 2.1f}, // north polar region
        {60.0f, {0.62f, 0.58f, 0.53f}, -3.5f}, {48.0f, {0.79f, 0.75f, 0.67f}, 4.2f},
        {40.0f, {0.65f, 0.55f, 0.45f}, -4.9f}, {34.0f, {0.88f, 0.84f, 0.75f}, 5.6f},
        {28.0f, {0.71f, 0.54f, 0.41f}, -6.3f},                                        // north temperate belt
        {22.0f, {0.93f, 0.89f, 0.80f}, 5.6f},  {17.0f, {0.58f, 0.40f, 0.29f}, -7.7f}, // north equatorial belt
        {7.0f, {0.91f, 0.83f, 0.68f}, 8.4f},                                          // equatorial zone
        {-6.0f, {0.66f, 0.48f, 0.36f}, -7.7f},                                        // south equatorial belt
        {-19.0f, {0.93f, 0.89f, 0.81f}, 6.3f}, {-27.0f, {0.70f, 0.57f, 0.45f}, -6.3f},
        {-33.0f, {0.87f, 0.83f, 0.75f}, 5.2f}, {-40.0f, {0.67f, 0.58f, 0.49f}, -4.5f},
        {-47.0f, {0.77f, 0.73f, 0.66f}, 3.5f}, {-60.0f, {0.55f, 0.51f, 0.47f}, -2.1f}, // south polar region
    };
    return bands;
}

const std::vector<Storm>& planet_storms()
{
    const Colour white{0.97f, 0.95f, 0.91f};
    const Colour pale_ring{0.80f, 0.74f, 0.65f};
    const Colour polar_core{0.56f, 0.53f, 0.50f};
    const Colour polar_ring{0.63f, 0.60f, 0.56f};
    static const std::vector<Storm> storms = {
        // The great red oval at the southern edge of the south equatorial belt,
        // on the side the choreography shows first.
        {345.0f, -22.5f, 12.5f, 7.0f, -2.6f, {0.78f, 0.42f, 0.27f}, {0.96f, 0.91f, 0.83f}},
        // A smaller red oval and a chain of white ones in the south temperate zone.
        {40.0f, -33.5f, 4.2f, 2.8f, -2.1f, {0.84f, 0.58f, 0.45f}, {0.95f, 0.90f, 0.84f}},
        {250.0f, -33.5f, 3.2f, 2.2f, -2.0f, white, pale_ring},
        {290.0f, -34.0f, 2.8f, 2.0f, -2.0f, white, pale_ring},
        {315.0f, -33.0f, 3.0f, 2.1f, -2.0f, white, pale_ring},
        // Dark elongated ovals inside the north equatorial belt.
        {10.0f, 14.0f, 4.2f, 1.5f, 1.6f, {0.42f, 0.26f, 0.19f}, {0.52f, 0.36f, 0.27f}},
        {190.0f, 14.5f, 3.6f, 1.4f, 1.6f, {0.42f, 0.26f, 0.19f}, {0.52f, 0.36f, 0.27f}},
        {300.0f, 13.5f, 3.0f, 1.3f, 1.6f, {0.44f, 0.28f, 0.20f}, {0.54f, 0.38f, 0.28f}},
        // Small white ovals at higher latitudes.
        {130.0f, 41.0f, 2.2f, 1.6f, 2.0f, white, pale_ring},
        {262.0f, 42.0f, 2.0f, 1.5f, 2.0f, white, pale_ring},
        {20.0f, -41.5f, 2.0f, 1.5f, -2.0f, white, pale_ring},
        {205.0f, -42.5f, 2.0f, 1.4f, -2.0f, white, pale_ring},
        // Rings of cyclones around both poles (wide in longitude, which is
        // short up there, so they come out round).
        {150.0f, 54.0f, 2.6f, 2.0f, 2.0f, polar_core, polar_ring},
        {330.0f, -52.0f, 2.6f, 2.0f, -2.0f, polar_core, polar_ring},
        {30.0f, 66.0f, 6.0f, 2.4f, 2.2f, polar_core, polar_ring},
        {105.0f, 70.0f, 7.0f, 2.2f, 2.2f, polar_core, polar_ring},
        {185.0f, 65.0f, 5.5f, 2.3f, 2.2f, polar_core, polar_ring},
        {255.0f, 71.0f, 7.5f, 2.2f, 2.2f, polar_core, polar_ring},
        {315.0f, 64.0f, 5.0f, 2.2f, 2.2f, polar_core, polar_ring},
        {60.0f, -66.0f, 6.0f, 2.4f, -2.2f, polar_core, polar_ring},
        {140.0f, -71.0f, 7.5f, 2.2f, -2.2f, polar_core, polar_ring},
        {215.0f, -65.0f, 5.5f, 2.3f, -2.2f, polar_core, polar_ring},
        {285.0f, -70.0f, 7.0f, 2.2f, -2.2f, polar_core, polar_ring},
        {350.0f, -63.0f, 5.0f, 2.2f, -2.2f, polar_core, polar_ring},
    };
    return storms;
}

float wrap_longitude(float degrees)
{
    return degrees - 360.0f * std::floor((degrees + 180.0f) / 360.0f);
}

StormLocal storm_local(const Storm& storm, float longitude, float latitude)
{
    StormLocal local;
    local.x = wrap_longitude(longitude - storm.longitude) / storm.radius_longitude;
    local.y = (latitude - storm.latitude) / storm.radius_latitude;
    local.distance = std::sqrt(local.x * local.x + local.y * local.y);
    return local;
}

namespace {

// Index of the band that contains `latitude`, and the position inside it:
// 0 at its north edge, 1 at its south edge.
int band_at(float latitude, float* position)
{
    const auto& bands = planet_bands();
    int last = static_cast<int>(bands.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        float north = bands[i].north_edge;
        float south = i == last ? -90.0f : bands[i + 1].north_edge;
        if (latitude > south || i == last) {
            *position = std::clamp((north - latitude) / (north - south), 0.0f, 1.0f);
            return i;
        }
    }
    *position = 0.0f;
    return 0;
}

} // namespace

Colour band_colour(float latitude)
{
    constexpr float kEdgeSoftness = 0.7f; // degrees
    const auto& bands = planet_bands();
    latitude = std::clamp(latitude, -90.0f, 90.0f);
    float position = 0.0f;
    int index = band_at(latitude, &position);
    Colour colour = bands[index].colour;
    float north = bands[index].north_edge;
    if (index > 0 && north - latitude < kEdgeSoftness)
        colour = mix(bands[index - 1].colour, colour, 0.5f + 0.5f * (north - latitude) / kEdgeSoftness);
    if (index + 1 < static_cast<int>(bands.size())) {
        float south = bands[index + 1].north_edge;
        if (latitude - south < kEdgeSoftness)
            colour = mix(bands[index + 1].colour, colour, 0.5f + 0.5f * (latitude - south) / kEdgeSoftness);
    }
    return colour;
}

float band_drift(float latitude)
{
    float position = 0.0f;
    int index = band_at(std::clamp(latitude, -90.0f, 90.0f), &position);
    return planet_bands()[index].speed * std::sin(std::numbers::pi_v<float> * position);
}

float pixel_longitude(int x, int width)
{
    return (static_cast<float>(x) + 0.5f) * 360.0f / static_cast<float>(width);
}

float pixel_latitude(int y, int height)
{
    return 90.0f - (static_cast<float>(y) + 0.5f) * 180.0f / static_cast<float>(height);
}

float planet_noise(float longitude, float latitude, int cells_around, float latitude_stretch, int octaves,
                   unsigned seed)
{
    // Near the poles the longitude lines crowd together and map noise would
    // pinch into a star; there it gives way to noise taken on the sphere
    // itself, at the same feature size.
    float polar = smoothstep(48.0f, 68.0f, std::fabs(latitude));
    float on_map = 0.0f;
    if (polar < 1.0f) {
        float x = longitude / 360.0f * static_cast<float>(cells_around);
        float y = (90.0f - latitude) / 180.0f * 0.5f * static_cast<float>(cells_around) * latitude_stretch;
        on_map = fractal_noise(x, y, cells_around, octaves, seed);
    }
    float on_sphere = 0.0f;
    if (polar > 0.0f) {
        constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
        float radius = static_cast<float>(cells_around) / (2.0f * std::numbers::pi_v<float>);
        float ring = std::cos(latitude * kRadians) * radius;
        on_sphere = fractal_noise_3d(ring * std::cos(longitude * kRadians), std::sin(latitude * kRadians) * radius,
                                     ring * std::sin(longitude * kRadians), octaves, seed);
    }
    return on_map + (on_sphere - on_map) * polar;
}
