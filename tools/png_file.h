// Writes 8-bit RGBA pictures as PNG files without any compression library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A picture of width × height pixels, row by row from the top, each 0xAARRGGBB.
struct RgbaPicture {
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
};

// The PNG file's bytes: colour type 6 (RGBA, 8 bits), each row filtered, the zlib stream one deflate
// block with the fixed Huffman codes.
std::vector<uint8_t> EncodePng(const RgbaPicture& picture);

// False when the file cannot be written.
bool WritePng(const std::string& path, const RgbaPicture& picture);
