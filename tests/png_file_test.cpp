// The PNG writer against zlib's inflate: every chunk's CRC, the stream inflates, the rows unfiltered
// give back the picture, and a picture of long runs shrinks.
#include "tools/png_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The eight-byte PNG signature; ReadChunks checks that the stream opens with it before it walks
// any chunk.
constexpr uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Each pixel takes four bytes in the filtered rows, in the order R, G, B, A, which is how Unfilter
// reads them back.
constexpr int BYTES_PER_PIXEL = 4;

// Chunk lengths, IHDR sizes and CRCs are stored most significant byte first, so the bytes 00 00 01
// 2C give 300.
uint32_t BigEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Holds what ReadChunks recovers: the size from IHDR and the inflated IDAT stream, which still
// needs unfiltering.
struct Decoded {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> filtered;   // the inflated rows, each with its filter byte
};

// Each chunk is a 4-byte length, a 4-byte type, the payload and a 4-byte CRC, hence the 12 bytes
// added per step. The CRC covers the type and the payload, which is why it runs over length + 4
// bytes starting at the type. Chunks other than IHDR and IDAT are CRC-checked and then skipped.
Decoded ReadChunks(const std::vector<uint8_t>& png) {
    Decoded decoded;
    EXPECT_EQ(0, std::memcmp(png.data(), SIGNATURE, sizeof SIGNATURE));
    std::vector<uint8_t> stream;
    // The walk stops once fewer than 12 bytes remain, so a tail too short to be a chunk is never
    // parsed.
    for (size_t at = sizeof SIGNATURE; at + 12 <= png.size();) {
        const uint32_t length = BigEndian32(&png[at]);
        const uint8_t* type = &png[at + 4];
        const uint8_t* data = type + 4;
        EXPECT_EQ(crc32(0, type, length + 4), BigEndian32(data + length)) << std::string(type, type + 4);
        if (std::memcmp(type, "IHDR", 4) == 0) {
            decoded.width = static_cast<int32_t>(BigEndian32(data));
            decoded.height = static_cast<int32_t>(BigEndian32(data + 4));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // IDAT payloads are joined in file order because together they make up one zlib
            // stream.
            stream.insert(stream.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Each row is one filter byte plus 4 × width bytes. A 37 × 29 picture gives 29 × 149 = 4321
    // bytes, which is exactly what uncompress must produce.
    decoded.filtered.resize(static_cast<size_t>(decoded.height) * (1 + BYTES_PER_PIXEL * decoded.width));
    // uncompress takes the capacity in `size` and writes back the count it produced. The equality
    // check below therefore catches a stream that inflates short.
    uLongf size = decoded.filtered.size();
    EXPECT_EQ(Z_OK, uncompress(decoded.filtered.data(), &size, stream.data(), stream.size()));
    EXPECT_EQ(decoded.filtered.size(), size);
    return decoded;
}

// Picks whichever of left a, above b or upper-left c lies closest to a + b − c, with ties going to
// a and then to b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so the result is c.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The pixels back as 0xAARRGGBB, as a PNG reader rebuilds them.
std::vector<uint32_t> Unfilter(const Decoded& decoded) {
    const size_t stride = static_cast<size_t>(BYTES_PER_PIXEL) * decoded.width;
    // `previous` starts zeroed, so the first row predicts from an above row of zeros.
    std::vector<uint8_t> previous(stride, 0), row(stride);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < decoded.height; ++y) {
        const uint8_t* line = &decoded.filtered[y * (stride + 1)];
        for (size_t i = 0; i < stride; ++i) {
            // Bytes left of the first pixel count as 0. `a` comes from the row already rebuilt,
            // not from the filtered bytes.
            const int a = i >= BYTES_PER_PIXEL ? row[i - BYTES_PER_PIXEL] : 0;
            const int b = previous[i];
            const int c = i >= BYTES_PER_PIXEL ? previous[i - BYTES_PER_PIXEL] : 0;
            // Indexed by filter type: none, Sub, Up, Average (floored) and Paeth.
            const int predictions[] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
            EXPECT_LT(line[0], 5);
            // The uint8_t cast wraps the sum modulo 256. The `% 5` keeps the index in range even
            // after the check above has failed.
            row[i] = static_cast<uint8_t>(line[1 + i] + predictions[line[0] % 5]);
        }
        for (size_t i = 0; i < stride; i += BYTES_PER_PIXEL) {
            // Repacks the R, G, B, A bytes as 0xAARRGGBB so the result compares directly with
            // RgbaPicture pixels.
            pixels.push_back(static_cast<uint32_t>(row[i + 3]) << 24 | row[i] << 16 | row[i + 1] << 8 | row[i + 2]);
        }
        previous = row;
    }
    return pixels;
}

// Rows are the outer loop, so pixels come out row by row, matching the row order of the PNG.
RgbaPicture Make(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    RgbaPicture picture{width, height, {}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) picture.pixels.push_back(pixel(x, y));
    }
    return picture;
}

// A deterministic scramble of the coordinates. It gives neighbouring pixels unrelated colours, so
// filters and deflate find little to exploit.
uint32_t Noise(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    return h * 0x9E3779B1u;
}

struct Case {
    const char* name;
    RgbaPicture picture;
};

TEST(PngFile, InflatesAndUnfiltersToThePicture) {
    const Case cases[] = {
        {"one pixel", Make(1, 1, [](int32_t, int32_t) { return 0x80FF0000u; })},
        {"gradients", Make(37, 29, [](int32_t x, int32_t y) { return 0xFF000000u | x * 7 << 16 | y * 9 << 8 | (x + y); })},
        {"noise", Make(64, 48, Noise)},
        // Wider than the deflate window: matches must not reach further back than 32 KiB.
        {"sparse dots on black, rows longer than the window", Make(9000, 6, [](int32_t x, int32_t y) {
             return (x * 31 + y * 17) % 211 == 0 ? Noise(x, y) : 0xFF000000u;
         })},
        {"transparent corners", Make(256, 256, [](int32_t x, int32_t y) {
             // A 20 × 20 corner of fully transparent zero pixels. The rest is opaque, with colours
             // repeated in 8 × 8 blocks.
             return (x < 20 && y < 20) ? 0u : (0xFF000000u | (Noise(x / 8, y / 8) & 0x00FFFFFFu));
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = ReadChunks(EncodePng(c.picture));
        // The size is asserted before the pixels are compared, so a wrong size stops the case
        // instead of unfiltering with the wrong stride.
        ASSERT_EQ(c.picture.width, decoded.width);
        ASSERT_EQ(c.picture.height, decoded.height);
        EXPECT_EQ(c.picture.pixels, Unfilter(decoded));
    }
}

TEST(PngFile, NightSkyShrinks) {
    const RgbaPicture sky = Make(512, 512, [](int32_t x, int32_t y) {
        return (x * 13 + y * 7) % 997 == 0 ? 0xFFFF4020u : 0xFF000000u;
    });
    const size_t raw = sky.pixels.size() * BYTES_PER_PIXEL;
    // Raw data is 512 × 512 × 4 = 1,048,576 bytes, so the encoded file must come in under 20,971
    // bytes.
    EXPECT_LT(EncodePng(sky).size(), raw / 50);
}

}  // namespace
