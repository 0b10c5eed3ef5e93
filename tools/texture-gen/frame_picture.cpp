#include "tools/texture-gen/colour.h"
#include "tools/texture-gen/noise.h"
#include "tools/texture-gen/textures.h"

#include <cmath>

namespace {

// Distance from (x, y) to the edge of a rounded rectangle centred at the
// origin: negative inside, positive outside.
float rounded_rectangle_distance(float x, float y, float half_width, float half_height, float radius)
{
    float qx = std::fabs(x) - (half_width - radius);
    float qy = std::fabs(y) - (half_height - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Height of the moulding across its width, s = 0 at the inner lip and 1 at
// the outer edge: a raised lip, a hollow, a broad rounded bead, a step down.
float moulding_height(float s)
{
    float lip = std::exp(-((s - 0.06f) / 0.05f) * ((s - 0.06f) / 0.05f));
    float hollow = -0.5f * std::exp(-((s - 0.25f) / 0.09f) * ((s - 0.25f) / 0.09f));
    float bead = 1.2f * std::exp(-((s - 0.62f) / 0.2f) * ((s - 0.62f) / 0.2f));
    return lip + hollow + bead;
}

// Brightest value of the faint fringe inside the opening, kept below the
// frame's coverage threshold in textured.frag (linear luminance 0.03, about
// sRGB 0.19) so the shader reads it as shadow, not frame.
constexpr float kFringePeak = 0.17f;

struct FrameShape {
    float half_width = 0.0f;
    float half_height = 0.0f;
    float thickness = 0.0f;
    float corner = 0.0f;
    float shadow = 0.0f; // reach of the inner shadow into the opening
};

Colour moulding_colour(float x, float y, float distance, const FrameShape& shape, float pixel)
{
    // `shape` is the opening, `distance` measured outwards from its edge.
    // s across the moulding; the slope of its height gives the facet's tilt
    // towards or away from the light in the upper left.
    float s = std::clamp(distance / shape.thickness, 0.0f, 1.0f);
    float ds = 0.01f;
    float slope = (moulding_height(s + ds) - moulding_height(s - ds)) / (2.0f * ds);
    // Outward direction of the moulding at this point.
    float gx = rounded_rectangle_distance(x + pixel, y, shape.half_width, shape.half_height, shape.corner) - distance;
    float gy = rounded_rectangle_distance(x, y + pixel, shape.half_width, shape.half_height, shape.corner) - distance;
    float length = std::max(std::hypot(gx, gy), 1e-6f);
    gx /= length;
    gy /= length;
    // Surface normal leans against the slope; light from the upper left.
    float nx = -gx * slope * 0.12f;
    float ny = -gy * slope * 0.12f;
    float nz = 1.0f;
    float norm = std::sqrt(nx * nx + ny * ny + nz * nz);
    float light = std::max(0.0f, (-0.5f * nx - 0.55f * ny + 0.67f * nz) / norm);
    float brushed = fractal_noise(x * 0.02f * (std::fabs(gy) > 0.7f ? 1.0f : 40.0f),
                                  y * 0.02f * (std::fabs(gy) > 0.7f ? 40.0f : 1.0f), 1 << 20, 3, 61u);
    float shade = std::clamp(0.2f + 0.75f * light * light + 0.05f * brushed, 0.0f, 1.0f);
    float glint = std::pow(light, 24.0f);
    // Dark bronze in the hollows to pale gold on the crests, with a glint.
    Colour dark{0.36f, 0.28f, 0.19f};
    Colour bright{0.93f, 0.80f, 0.55f};
    Colour white{1.0f, 0.97f, 0.9f};
    return mix(mix(dark, bright, shade), white, glint);
}

} // namespace

Image paint_frame(int width, int height)
{
    Image image = Image::blank(width, height);
    // Shape in units of the picture height, so any size draws the same frame.
    float h = static_cast<float>(height);
    FrameShape shape;
    shape.half_width = 0.5f * static_cast<float>(width) / h;
    shape.half_height = 0.5f;
    shape.thickness = 0.045f;
    shape.corner = 0.02f;
    shape.shadow = 0.03f;
    float pixel = 1.0f / h;
    FrameShape opening = shape;
    opening.half_width -= shape.thickness;
    opening.half_height -= shape.thickness;
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            float x = (static_cast<float>(px) + 0.5f) / h - shape.half_width;
            float y = (static_cast<float>(py) + 0.5f) / h - shape.half_height;
            // Distance outwards from the edge of the opening.
            float distance = rounded_rectangle_distance(x, y, opening.half_width, opening.half_height, opening.corner);
            Colour colour;
            if (distance >= 0.0f) {
                colour = moulding_colour(x, y, distance, opening, pixel);
            } else {
                // Faint fringe inside the opening: the shader's inner shadow,
                // true black once it has faded.
                float fringe = std::exp(distance / shape.shadow * 3.0f);
                if (fringe >= 0.02f)
                    colour = scale(Colour{kFringePeak, kFringePeak, kFringePeak}, fringe);
            }
            // Antialias the lip of the opening over about a pixel.
            float edge = std::clamp(distance / pixel + 0.5f, 0.0f, 1.0f);
            if (edge > 0.0f && edge < 1.0f) {
                colour = mix(Colour{kFringePeak, kFringePeak, kFringePeak}, colour, edge);
            }
            image.set(px, py, to_byte(colour.r), to_byte(colour.g), to_byte(colour.b), 255);
        }
    }
    return image;
}
