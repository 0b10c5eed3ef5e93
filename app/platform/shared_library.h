#pragma once

#include <string>

// Libraries opened at run time, by the operating system's loader.

// Opens the library at `path`, relative to the folder the running program
// lies in (a file name: beside it), never from a search path. Null, with
// *error saying why, when it cannot.
void* open_library_beside_program(const std::string& path, std::string* error);

// The address of `name` in an opened library, or null.
void* library_symbol(void* library, const char* name);
