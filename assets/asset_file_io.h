#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whole-file reading and writing for the asset formats, kept in one place so
// the formats themselves never touch the file system.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes);
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes);
