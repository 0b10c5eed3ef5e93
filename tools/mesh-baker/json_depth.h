#pragma once

#include <cstddef>
#include <string_view>

// How deep JSON text nests its arrays and objects at the most, counted
// without parsing it: brackets inside strings do not count. tinygltf walks
// "extras" and "extensions" by recursion, so a deep enough file would run
// the baker out of stack; it is measured first.
size_t json_nesting_depth(std::string_view text);
