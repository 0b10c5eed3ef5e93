#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGBA picture, rows top first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes

    static Image blank(int width, int height);
    uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
};

// Each picture is written whole or not at all (a file already at the path
// stays as it was). Both return false and fill `error` with one line when the
// file cannot be written.
bool write_png(const Image& image, const std::string& path, std::string* error);
bool write_jpg(const Image& image, const std::string& path, std::string* error);
