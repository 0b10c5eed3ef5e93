#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whole-file reading for the asset formats, kept in one place so the formats
// themselves never touch the file system; they write through
// assets/whole_file.h, as every output file is written.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);
