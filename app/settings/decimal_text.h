#pragma once

#include <string>

// Numbers given as text, by the program's one strict rule: plain decimal,
// the same with or without spaces around them; no hexadecimal, exponent,
// "inf" or "nan", and never an empty value. The command line and the
// console read their numbers alike.

// Surrounding spaces removed.
std::string trimmed(const std::string& text);

// True when `text` is a decimal number (digits with an optional sign and
// fraction), put in *number.
bool read_decimal(const std::string& text, double* number);

// True when `text` is a whole decimal number an int holds.
bool read_whole_decimal(const std::string& text, int* number);
