// Counts the pixels of a kind in a rectangle of a true-colour screenshot written by `xwd`.
//
// Usage: xwd_count SHOT.xwd X Y WIDTH HEIGHT KIND
//   KIND: RRGGBB  exactly that colour (hexadecimal)
//         fire    the title's fire band: no green, red twice blue, some red
//         lit     anything but black
// Prints the count. The rectangle is clipped to the picture.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Header fields, in file order; each is a 32-bit big-endian number.
enum Field {
    // Indices into header_, not byte offsets: field i starts at byte 4 * i, and FIELD_COUNT fields
    // make the 100-byte fixed header read below.
    HEADER_SIZE = 0,
    PIXMAP_FORMAT = 2,
    PIXMAP_WIDTH = 4,
    PIXMAP_HEIGHT = 5,
    IMAGE_BYTE_ORDER = 7,
    BITS_PER_PIXEL = 11,
    BYTES_PER_LINE = 12,
    RED_MASK = 14,
    GREEN_MASK = 15,
    BLUE_MASK = 16,
    COLOUR_COUNT = 19,
    FIELD_COUNT = 25,
};
constexpr uint32_t Z_PIXMAP = 2;
constexpr uint32_t LSB_FIRST = 0;
// Each colour-map entry after the header takes 12 bytes; the pixels start after all COLOUR_COUNT
// of them.
constexpr size_t COLOUR_ENTRY_BYTES = 12;

struct Rgb {
    uint32_t r, g, b;
};

// Exits with 2 for every error, usage included, so a caller can tell a failure from a printed
// count.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "xwd_count: %s\n", why.c_str());
    std::exit(2);
}

// Example: the bytes 00 00 03 20 give 0x320 = 800.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Index of the lowest set bit, e.g. 16 for 0x00FF0000; a zero mask runs on to 32.
int LowestBit(uint32_t mask) {
    int shift = 0;
    while (shift < 32 && !(mask >> shift & 1)) ++shift;
    return shift;
}

class Shot {
public:
    explicit Shot(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An unreadable path leaves bytes_ empty and fails here as well.
        if (bytes_.size() < FIELD_COUNT * 4) Fail(std::string(path) + " is no xwd file");
        for (int i = 0; i < FIELD_COUNT; ++i) header_[i] = BigEndian32(&bytes_[i * 4]);
        if (header_[PIXMAP_FORMAT] != Z_PIXMAP) Fail("not a ZPixmap picture");
        bytesPerPixel_ = header_[BITS_PER_PIXEL] / 8;
        if (bytesPerPixel_ != 3 && bytesPerPixel_ != 4) Fail("not 24 or 32 bits per pixel");
        // Each mask shifted down to its lowest bit must be exactly 0xFF, i.e. eight contiguous
        // bits, as 0x00FF00 >> 8 gives.
        for (Field mask : {RED_MASK, GREEN_MASK, BLUE_MASK})
            if (header_[mask] >> LowestBit(header_[mask]) != 0xFF) Fail("not 8 bits per channel");
        // Offset of the first pixel row: header size plus 12 bytes per colour-map entry, e.g. 100
        // + 0 * 12 = 100.
        pixels_ = header_[HEADER_SIZE] + size_t{header_[COLOUR_COUNT]} * COLOUR_ENTRY_BYTES;
        // Every row is read at BYTES_PER_LINE bytes, so the whole picture must lie inside the file
        // before At indexes into it.
        if (bytes_.size() < pixels_ + size_t{header_[BYTES_PER_LINE]} * Height()) Fail("the picture is cut short");
    }

    int64_t Width() const { return header_[PIXMAP_WIDTH]; }
    int64_t Height() const { return header_[PIXMAP_HEIGHT]; }

    Rgb At(int64_t x, int64_t y) const {
        // No bounds check: callers keep x within 0..Width()-1 and y within 0..Height()-1, as the
        // clipped loops in main do.
        const uint8_t* p = &bytes_[pixels_ + y * header_[BYTES_PER_LINE] + x * bytesPerPixel_];
        uint32_t value = 0;
        for (uint32_t i = 0; i < bytesPerPixel_; ++i) {
            // Bytes are gathered low byte first: with LSB_FIRST the bytes 11 22 33 44 give
            // 0x44332211, otherwise 0x11223344.
            const uint32_t byte = header_[IMAGE_BYTE_ORDER] == LSB_FIRST ? p[i] : p[bytesPerPixel_ - 1 - i];
            value |= byte << (8 * i);
        }
        return {Channel(value, RED_MASK), Channel(value, GREEN_MASK), Channel(value, BLUE_MASK)};
    }

private:
    uint32_t Channel(uint32_t value, Field mask) const {
        return (value & header_[mask]) >> LowestBit(header_[mask]);
    }

    std::vector<uint8_t> bytes_;
    uint32_t header_[FIELD_COUNT] = {};
    uint32_t bytesPerPixel_ = 0;
    size_t pixels_ = 0;
};

// E.g. (200, 0, 100) is fire; (201, 0, 100) is not, since red must be exactly twice blue.
bool IsFire(const Rgb& c) { return c.g == 0 && c.r > 0 && c.r == 2 * c.b; }
bool IsLit(const Rgb& c) { return c.r + c.g + c.b > 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) Fail("usage: xwd_count SHOT.xwd X Y WIDTH HEIGHT RRGGBB|fire|lit");
    const Shot shot(argv[1]);
    const int64_t left = std::atoll(argv[2]);
    const int64_t top = std::atoll(argv[3]);
    // right and bottom are exclusive ends clipped to the picture; the loops clip left and top at
    // 0, so X -5 WIDTH 10 covers columns 0 to 4.
    const int64_t right = std::min<int64_t>(left + std::atoll(argv[4]), shot.Width());
    const int64_t bottom = std::min<int64_t>(top + std::atoll(argv[5]), shot.Height());
    const std::string kind = argv[6];

    // Null selects the exact hexadecimal colour, compared against wanted in the loop.
    bool (*matches)(const Rgb&) = nullptr;
    Rgb wanted{};
    if (kind == "fire") {
        matches = IsFire;
    } else if (kind == "lit") {
        matches = IsLit;
    } else if (kind.size() == 6 && kind.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        const uint32_t rgb = std::stoul(kind, nullptr, 16);
        // E.g. FF8000 gives red 255, green 128, blue 0.
        wanted = {rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF};
    } else {
        Fail("unknown kind " + kind);
    }

    int64_t count = 0;
    for (int64_t y = std::max<int64_t>(top, 0); y < bottom; ++y) {
        for (int64_t x = std::max<int64_t>(left, 0); x < right; ++x) {
            const Rgb c = shot.At(x, y);
            count += matches ? matches(c) : c.r == wanted.r && c.g == wanted.g && c.b == wanted.b;
        }
    }
    std::printf("%lld\n", static_cast<long long>(count));
}
