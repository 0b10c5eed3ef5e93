#pragma once

// The production's track names: every caller passes these constants (the
// cache finds a track by its name's text, so a copy would do as well).
namespace track_names {
inline constexpr char planetX[] = "planetX";
inline constexpr char planetY[] = "planetY";
inline constexpr char planetZ[] = "planetZ";
inline constexpr char planetRot[] = "planetRot";
inline constexpr char Z[] = "Z";
inline constexpr char A[] = "A";
inline constexpr char R[] = "R";
inline constexpr char M[] = "M";
inline constexpr char U[] = "U";
inline constexpr char N[] = "N";
inline constexpr char LightFront[] = "LightFront";
inline constexpr char LightBack[] = "LightBack";
inline constexpr char LightLeft[] = "LightLeft";
inline constexpr char LightRight[] = "LightRight";

// Registration order at start-up.
inline constexpr const char* production_tracks[] = {
    planetX, planetY, planetZ, planetRot, Z, A, R, M, U, N, LightFront, LightBack, LightLeft, LightRight,
};

// The title letters' tracks, in title order.
inline constexpr const char* letter_tracks[] = {Z, A, R, M, U, N};
} // namespace track_names
