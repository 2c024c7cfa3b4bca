// A frame of the show stored compactly: runs of 0 pixels as counts, other pixels as they are.
//
// The file holds the width and the height, then pairs of (0 pixels to skip, pixels that follow
// literally), each count an unsigned LEB128 number and each literal pixel four bytes, least
// significant first. A show frame is mostly 0, so this keeps it small without a compression library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace show_frame {

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;   // width × height, row after row; empty when not loaded
};

inline void PutCount(std::vector<uint8_t>& out, size_t count) {
    do {
        const auto low = static_cast<uint8_t>(count & 0x7F);
        count >>= 7;
        out.push_back(count != 0 ? static_cast<uint8_t>(low | 0x80) : low);
    } while (count != 0);
}

inline void PutPixel(std::vector<uint8_t>& out, uint32_t pixel) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(pixel >> shift));
}

inline std::vector<uint8_t> Encode(const Frame& frame) {
    std::vector<uint8_t> out;
    PutCount(out, static_cast<size_t>(frame.width));
    PutCount(out, static_cast<size_t>(frame.height));
    const std::vector<uint32_t>& p = frame.pixels;
    size_t i = 0;
    while (i < p.size()) {
        const size_t zerosFrom = i;
        while (i < p.size() && p[i] == 0) ++i;
        const size_t literalsFrom = i;
        while (i < p.size() && p[i] != 0) ++i;
        PutCount(out, literalsFrom - zerosFrom);
        PutCount(out, i - literalsFrom);
        for (size_t k = literalsFrom; k < i; ++k) PutPixel(out, p[k]);
    }
    return out;
}

// The bytes being read and how far the reading has got.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
};

inline bool ReadCount(Reader& in, size_t& count) {
    count = 0;
    for (int shift = 0; shift < 64 && in.at < in.bytes.size(); shift += 7) {
        const uint8_t byte = in.bytes[in.at++];
        count |= static_cast<size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

inline bool ReadPixel(Reader& in, uint32_t& pixel) {
    if (in.bytes.size() - in.at < 4) return false;
    pixel = 0;
    for (int shift = 0; shift < 32; shift += 8) pixel |= static_cast<uint32_t>(in.bytes[in.at++]) << shift;
    return true;
}

constexpr size_t MAX_SIDE = 1 << 14;

// A frame with no pixels when the bytes are cut short, overrun the size or go on after it.
inline Frame Decode(const std::vector<uint8_t>& bytes) {
    Reader in{bytes};
    size_t width = 0;
    size_t height = 0;
    if (!ReadCount(in, width) || !ReadCount(in, height) || width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE)
        return {};
    std::vector<uint32_t> pixels;
    const size_t total = width * height;
    pixels.reserve(total);
    while (pixels.size() < total) {
        size_t zeros = 0;
        size_t literals = 0;
        if (!ReadCount(in, zeros) || !ReadCount(in, literals)) return {};
        if (zeros > total - pixels.size() || literals > total - pixels.size() - zeros) return {};
        pixels.insert(pixels.end(), zeros, 0u);
        for (size_t k = 0; k < literals; ++k) {
            uint32_t pixel = 0;
            if (!ReadPixel(in, pixel)) return {};
            pixels.push_back(pixel);
        }
    }
    if (in.at != bytes.size()) return {};
    return {static_cast<int32_t>(width), static_cast<int32_t>(height), std::move(pixels)};
}

inline Frame Load(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return {};
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return Decode(bytes);
}

inline bool Save(const char* path, const Frame& frame) {
    const std::vector<uint8_t> bytes = Encode(frame);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace show_frame
