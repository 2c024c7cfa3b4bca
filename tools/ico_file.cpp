// Icon files: a directory of entries, then each image as a bottom-up 32-bit bitmap with a 1-bit
// mask, or as a PNG file.
#include "tools/ico_file.h"

#include <fstream>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t ICON_TYPE = 1;
constexpr size_t DIRECTORY_BYTES = 6;
constexpr size_t ENTRY_BYTES = 16;
constexpr uint32_t BITMAP_HEADER_BYTES = 40;
constexpr uint16_t BITS_PER_PIXEL = 32;
constexpr int32_t LARGEST_BITMAP_SIDE = 64;
constexpr int32_t LARGEST_SIDE = 256;   // written as 0 in the entry

void Put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The AND mask: one bit per pixel, set where the pixel is fully transparent; rows padded to 32 bits.
Bytes MaskRows(const RgbaPicture& picture) {
    const int32_t rowBytes = (picture.width + 31) / 32 * 4;
    Bytes mask;
    for (int32_t y = picture.height - 1; y >= 0; --y) {
        Bytes row(rowBytes, 0);
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            if ((pixel >> 24) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        mask.insert(mask.end(), row.begin(), row.end());
    }
    return mask;
}

// The header's height counts the colour rows and the mask rows together; rows run bottom-up, each
// pixel B, G, R, A.
Bytes BitmapImage(const RgbaPicture& picture) {
    const Bytes mask = MaskRows(picture);
    const uint32_t colourBytes = static_cast<uint32_t>(picture.width) * picture.height * 4;
    Bytes image;
    Put32(image, BITMAP_HEADER_BYTES);
    Put32(image, static_cast<uint32_t>(picture.width));
    Put32(image, static_cast<uint32_t>(picture.height) * 2);
    Put16(image, 1);   // planes
    Put16(image, BITS_PER_PIXEL);
    Put32(image, 0);   // no compression
    Put32(image, colourBytes + static_cast<uint32_t>(mask.size()));
    for (int i = 0; i < 4; ++i) Put32(image, 0);   // resolution and palette: unused
    for (int32_t y = picture.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < picture.width; ++x) Put32(image, picture.pixels[static_cast<size_t>(y) * picture.width + x]);
    }
    image.insert(image.end(), mask.begin(), mask.end());
    return image;
}

Bytes Image(const RgbaPicture& picture) {
    return picture.width <= LARGEST_BITMAP_SIDE ? BitmapImage(picture) : EncodePng(picture);
}

void PutEntry(Bytes& out, const RgbaPicture& picture, uint32_t bytes, uint32_t offset) {
    out.push_back(static_cast<uint8_t>(picture.width % LARGEST_SIDE));
    out.push_back(static_cast<uint8_t>(picture.height % LARGEST_SIDE));
    out.push_back(0);   // no palette
    out.push_back(0);
    Put16(out, 1);      // planes
    Put16(out, BITS_PER_PIXEL);
    Put32(out, bytes);
    Put32(out, offset);
}

}  // namespace

std::vector<uint8_t> EncodeIco(const std::vector<RgbaPicture>& pictures) {
    Bytes directory;
    Put16(directory, 0);
    Put16(directory, ICON_TYPE);
    Put16(directory, static_cast<uint32_t>(pictures.size()));
    Bytes images;
    const size_t imagesStart = DIRECTORY_BYTES + ENTRY_BYTES * pictures.size();
    for (const RgbaPicture& picture : pictures) {
        const Bytes image = Image(picture);
        PutEntry(directory, picture, static_cast<uint32_t>(image.size()), static_cast<uint32_t>(imagesStart + images.size()));
        images.insert(images.end(), image.begin(), image.end());
    }
    directory.insert(directory.end(), images.begin(), images.end());
    return directory;
}

bool WriteIco(const std::string& path, const std::vector<RgbaPicture>& pictures) {
    const Bytes ico = EncodeIco(pictures);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    return static_cast<bool>(file);
}
