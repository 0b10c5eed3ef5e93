#pragma once

namespace vkutil {

// The stb_image this system builds with (2.27, as Debian 12 ships it) reads
// a JPEG Huffman table without checking that its code counts add up to at
// most 256, and writes past the table when they do not. False for a file
// holding such a table where the decoder could come to read it; true for
// any other file, one that is no JPEG included.
bool jpeg_huffman_tables_fit(const char* file);

} // namespace vkutil
