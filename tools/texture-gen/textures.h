#pragma once
#include "tools/texture-gen/image.h"

#include <string>

// The production's pictures. Each is a pure function of its size (and, for
// glyphs, the font file's bytes), so every run writes the same bytes.

// Equirectangular planet colour map, seamless in longitude.
Image paint_planet_colour(int width, int height);

// Flow map of the same mapping, in the encoding flowmap.frag reads:
// after the sRGB decode of the texture format,
//   R, G = 0.5 + 0.5 * flow direction in texture space (0.5 = still; the
//          stored bytes are sRGB-encoded so that the decode yields this),
//   B    = 1: flow strength and lit-surface mask (0 means unlit glyph),
//   A    = phase offset 0..1 (alpha is not sRGB-decoded), smooth noise.
// "black" (all channels 0 except alpha) thus reads as "no flow, unlit glyph".
Image paint_planet_flow(int width, int height);

// Picture frame composed by textured.frag: bright where the frame is drawn,
// true black in the centre where the scene shows, and a faint dark fringe
// just inside the frame that the shader turns into an inner shadow.
Image paint_frame(int width, int height);

// Opaque black: the flow map of a title letter.
Image paint_black();

// One title letter centred in a size x size square: a pale glyph with a thin
// dark outline; alpha = antialiased coverage of glyph and outline, colour
// pale inside the glyph and dark in the outline and the empty surround (so
// filtering at the edge blends towards the outline). `font` holds a
// TrueType file.
// Returns an empty image (width 0) when the font cannot be read safely or
// has no simple outline for the letter (truetype_font.h).
Image paint_glyph(const std::string& font, char letter, int size);
