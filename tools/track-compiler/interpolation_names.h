#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// "step", "linear", "smooth", "ramp"; null for any other number.
const char* interpolation_name(int32_t interpolation);

std::optional<int32_t> interpolation_from_name(std::string_view name);
