#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A screenshot as xwd writes it (ZPixmap, 24 or 32 bits per pixel, either byte order), read into RGB pixels.
struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top-down

    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // False with a reason for a truncated or unsupported dump.
    static bool parse(const std::vector<uint8_t>& bytes, XwdImage* out, std::string* error);
    // Writes a PNG (for a person to look at); false when it cannot.
    bool savePng(const std::string& path) const;
};
