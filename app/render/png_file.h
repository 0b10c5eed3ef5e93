#pragma once

#include "app/render/picture.h"
#include "assets/whole_file.h"

#include <string>

// Writes the picture as an RGB PNG into the file, begun by the caller, who
// commits it; returns an empty string when it worked, otherwise why it did
// not.
std::string write_png(WholeFile& file, const Picture& picture);
