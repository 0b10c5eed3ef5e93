#pragma once
#include "tools/texture-gen/colour.h"
#include <vector>

// The gas giant both planet maps are painted from: latitude bands and oval
// storms, in degrees of longitude (0..360, u = longitude / 360) and latitude
// (+90 at the top row, v = 0, down to -90 at the bottom row, v = 1), the
// equirectangular mapping of the planet mesh.

struct Band {
    float north_edge = 0.0f; // latitude where the band starts; it runs south to the next band
    Colour colour;
    float speed = 0.0f; // peak drift along the band, degrees of longitude per flow cycle
};

struct Storm {
    float longitude = 0.0f;
    float latitude = 0.0f;
    float radius_longitude = 1.0f; // half-width of the oval, degrees
    float radius_latitude = 1.0f;  // half-height of the oval, degrees
    float spin = 0.0f;             // winding at the centre, radians; the sign is its turning sense
    Colour core;
    Colour ring;
};

const std::vector<Band>& planet_bands();
const std::vector<Storm>& planet_storms();

// Longitude difference folded into [-180, 180), so storms straddle the seam.
float wrap_longitude(float degrees);

// Position relative to a storm in units of its radii.
struct StormLocal {
    float x = 0.0f; // eastwards
    float y = 0.0f; // northwards
    float distance = 0.0f;
};
StormLocal storm_local(const Storm& storm, float longitude, float latitude);

// Band colour at a latitude, blended softly across band edges.
Colour band_colour(float latitude);

// Drift along the bands at a latitude, degrees of longitude per flow cycle:
// neighbouring bands drift in opposite directions, still at their edges.
float band_drift(float latitude);

// Pixel centre (x, y) of a width x height equirectangular map as degrees.
float pixel_longitude(int x, int width);
float pixel_latitude(int y, int height);

// Sample of seamless noise at a longitude/latitude: `cells_around` lattice
// cells around the equator, `latitude_stretch` > 1 makes features longer
// along the bands than across them.
float planet_noise(float longitude, float latitude, int cells_around, float latitude_stretch, int octaves,
                   unsigned seed);
