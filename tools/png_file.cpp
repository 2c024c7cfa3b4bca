// PNG encoding with stored deflate blocks: valid for every reader, a few hundred kilobytes at most
// for the pictures the build writes, and no dependency beyond the standard library.
#include "tools/png_file.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BIT_DEPTH = 8;
constexpr uint8_t COLOUR_TYPE_RGBA = 6;
constexpr uint8_t FILTER_NONE = 0;
constexpr size_t STORED_BLOCK_LIMIT = 65535;   // bytes a stored deflate block can hold
constexpr uint8_t ZLIB_HEADER[] = {0x78, 0x01};   // deflate, 32 KiB window, no preset dictionary
constexpr uint32_t ADLER_MODULUS = 65521;
constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320u;

using Bytes = std::vector<uint8_t>;

void PutBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? CRC_POLYNOMIAL ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % ADLER_MODULUS;
        b = (b + a) % ADLER_MODULUS;
    }
    return b << 16 | a;
}

// The chunk's CRC covers its type and its data, not its length.
void PutChunk(Bytes& out, const char type[4], const Bytes& data) {
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian32(out, Crc32(out.data() + typeStart, out.size() - typeStart));
}

// Each row is its filter byte followed by R, G, B, A of every pixel.
Bytes FilteredRows(const RgbaPicture& picture) {
    Bytes rows;
    rows.reserve(static_cast<size_t>(picture.height) * (1 + 4 * static_cast<size_t>(picture.width)));
    for (int32_t y = 0; y < picture.height; ++y) {
        rows.push_back(FILTER_NONE);
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            for (int shift : {16, 8, 0, 24}) rows.push_back(static_cast<uint8_t>(p >> shift));
        }
    }
    return rows;
}

// Stored blocks: a header byte (final flag), the length and its one's complement, little-endian.
Bytes ZlibStored(const Bytes& data) {
    Bytes out(std::begin(ZLIB_HEADER), std::end(ZLIB_HEADER));
    size_t offset = 0;
    do {
        const size_t length = std::min(STORED_BLOCK_LIMIT, data.size() - offset);
        const bool last = offset + length == data.size();
        const uint16_t n = static_cast<uint16_t>(length);
        const uint16_t complement = static_cast<uint16_t>(~n);
        out.push_back(last ? 1 : 0);
        for (uint16_t v : {n, complement}) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
        out.insert(out.end(), data.begin() + offset, data.begin() + offset + length);
        offset += length;
    } while (offset < data.size());
    PutBigEndian32(out, Adler32(data));
    return out;
}

Bytes HeaderChunkData(const RgbaPicture& picture) {
    Bytes header;
    PutBigEndian32(header, static_cast<uint32_t>(picture.width));
    PutBigEndian32(header, static_cast<uint32_t>(picture.height));
    // Bit depth, colour type, then compression, filter and interlace methods, all 0.
    header.insert(header.end(), {BIT_DEPTH, COLOUR_TYPE_RGBA, 0, 0, 0});
    return header;
}

}  // namespace

std::vector<uint8_t> EncodePng(const RgbaPicture& picture) {
    Bytes png(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    PutChunk(png, "IHDR", HeaderChunkData(picture));
    PutChunk(png, "IDAT", ZlibStored(FilteredRows(picture)));
    PutChunk(png, "IEND", Bytes());
    return png;
}

bool WritePng(const std::string& path, const RgbaPicture& picture) {
    const Bytes png = EncodePng(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}
