#pragma once

#include <filesystem>
#include <string>

// A render's file is written under a temporary name beside the one asked
// for and renamed to it only when whole, so that name never holds half a
// file. Each function returns an empty string when it worked, otherwise why
// it did not.

std::filesystem::path temporary_name(const std::filesystem::path& path);

// Makes and removes the temporary file, so that a path no file can be
// written to is found before any work is done.
std::string check_can_write(const std::filesystem::path& path);

std::string move_into_place(const std::filesystem::path& path);

// Removes the temporary file, if there is one.
void remove_temporary(const std::filesystem::path& path);
