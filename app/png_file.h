#pragma once

#include "app/picture.h"

#include <filesystem>
#include <string>

// Writes the picture as an RGB PNG; returns an empty string when it worked,
// otherwise why it did not.
std::string write_png(const std::filesystem::path& path, const Picture& picture);
