#pragma once

namespace vkutil {

// The stb_image this system builds with (2.27, as Debian 12 ships it)
// trusts two things a damaged or crafted file can get wrong: the code
// counts of a JPEG Huffman table, which it does not check add up to at most
// 256 (it writes past the table when they do not), and the length of a PNG
// chunk, for which it allocates before reading (gigabytes, for a file of a
// few hundred bytes). False for a file where the decoder could come to read
// either wrong; true for any other file, one that is no JPEG or PNG
// included.
bool fit_for_decoding(const char* file);

} // namespace vkutil
