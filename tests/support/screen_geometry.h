#pragma once
#include <cmath>

// Where a point of the scene lands in the window, worked out on its own from
// the production's camera: at (0, 0, 1) looking down -z, 30 degrees of
// vertical field of view, the window's aspect ratio, +y up on the screen.
struct WindowPoint {
    int x = 0;
    int y = 0;
};

inline WindowPoint project_to_window(double x, double y, double z, int width, int height)
{
    const double tanHalfFov = std::tan(15.0 * 3.14159265358979 / 180.0);
    const double aspect = static_cast<double>(width) / height;
    const double distance = 1.0 - z;
    const double ndcX = x / (distance * tanHalfFov * aspect);
    const double ndcY = -y / (distance * tanHalfFov);
    return {static_cast<int>((ndcX + 1.0) * 0.5 * width), static_cast<int>((ndcY + 1.0) * 0.5 * height)};
}
