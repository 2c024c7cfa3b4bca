// Writes Windows icon files (.ico) from RGBA pictures, for the .exe's resources.
#pragma once
#include "tools/png_file.h"

#include <cstdint>
#include <string>
#include <vector>

// The .ico file's bytes: one image per picture, square, 1 to 256 pixels a side. Pictures up to 64
// pixels are stored as 32-bit bitmaps with their transparency mask, which every Windows reads;
// larger ones as PNG, which Windows reads from Vista on and which keeps the file small.
std::vector<uint8_t> EncodeIco(const std::vector<RgbaPicture>& pictures);

// False when the file cannot be written.
bool WriteIco(const std::string& path, const std::vector<RgbaPicture>& pictures);
