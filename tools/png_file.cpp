// PNG encoding with no dependency beyond the standard library: each row with the filter that suits
// it best, the rows deflated with LZ77 matches and the fixed Huffman codes. Icons are mostly night
// sky, so they shrink to a small part of their raw size (the web app's icons travel over the network).
#include "tools/png_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t BIT_DEPTH = 8;
constexpr uint8_t COLOUR_TYPE_RGBA = 6;
constexpr int BYTES_PER_PIXEL = 4;
enum Filter : uint8_t { FILTER_NONE, FILTER_SUB, FILTER_UP, FILTER_AVERAGE, FILTER_PAETH, FILTER_COUNT };
constexpr uint8_t ZLIB_HEADER[] = {0x78, 0x01};   // deflate, 32 KiB window, no preset dictionary

// Deflate (RFC 1951): matches of 3 to 258 bytes up to 32 KiB back, found through hash chains.
constexpr size_t WINDOW_SIZE = 32768;
constexpr size_t MATCH_MIN = 3;
constexpr size_t MATCH_MAX = 258;
constexpr int HASH_BITS = 15;
constexpr int CHAIN_LIMIT = 128;   // candidates tried per position
constexpr size_t NO_POSITION = SIZE_MAX;
constexpr int BLOCK_FINAL = 1;
constexpr int BLOCK_FIXED_HUFFMAN = 1;
constexpr int END_OF_BLOCK = 256;
constexpr int DISTANCE_CODE_BITS = 5;
// Lengths 3..258 as codes 257..285 and distances 1..32768 as codes 0..29: each base and extra bits.
constexpr uint16_t LENGTH_BASE[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                    4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385,
                                      513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7,
                                      8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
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

// R, G, B, A of every pixel, row by row.
Bytes RawRows(const RgbaPicture& picture) {
    Bytes raw;
    raw.reserve(static_cast<size_t>(picture.height) * BYTES_PER_PIXEL * picture.width);
    for (uint32_t p : picture.pixels) {
        for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>(p >> shift));
    }
    return raw;
}

uint8_t Paeth(int left, int up, int upLeft) {
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpLeft = std::abs(estimate - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<uint8_t>(left);
    return static_cast<uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// The row's bytes under one filter; `above` is the row before (zeros for the first).
void FilterRow(Filter filter, const uint8_t* row, const uint8_t* above, size_t length, uint8_t* out) {
    for (size_t i = 0; i < length; ++i) {
        const int left = i >= BYTES_PER_PIXEL ? row[i - BYTES_PER_PIXEL] : 0;
        const int upLeft = i >= BYTES_PER_PIXEL ? above[i - BYTES_PER_PIXEL] : 0;
        int predicted = 0;
        switch (filter) {
            case FILTER_SUB: predicted = left; break;
            case FILTER_UP: predicted = above[i]; break;
            case FILTER_AVERAGE: predicted = (left + above[i]) / 2; break;
            case FILTER_PAETH: predicted = Paeth(left, above[i], upLeft); break;
            default: break;
        }
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

// The usual choice: the filter whose bytes, read as signed, are smallest in sum.
uint32_t FilteredCost(const Bytes& bytes) {
    uint32_t cost = 0;
    for (uint8_t b : bytes) cost += static_cast<uint32_t>(std::abs(static_cast<int8_t>(b)));
    return cost;
}

// Each row is its filter byte followed by the filtered bytes.
Bytes FilteredRows(const RgbaPicture& picture) {
    const Bytes raw = RawRows(picture);
    const size_t rowLength = static_cast<size_t>(BYTES_PER_PIXEL) * picture.width;
    const Bytes zeros(rowLength, 0);
    Bytes rows, best(rowLength), trial(rowLength);
    rows.reserve(static_cast<size_t>(picture.height) * (1 + rowLength));
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = raw.data() + y * rowLength;
        const uint8_t* above = y > 0 ? row - rowLength : zeros.data();
        uint8_t bestFilter = FILTER_NONE;
        uint32_t bestCost = UINT32_MAX;
        for (uint8_t f = FILTER_NONE; f < FILTER_COUNT; ++f) {
            FilterRow(static_cast<Filter>(f), row, above, rowLength, trial.data());
            const uint32_t cost = FilteredCost(trial);
            if (cost < bestCost) {
                bestCost = cost;
                bestFilter = f;
                best.swap(trial);
            }
        }
        rows.push_back(bestFilter);
        rows.insert(rows.end(), best.begin(), best.end());
    }
    return rows;
}

// Bits go out from the least significant end of each byte; Huffman codes most significant bit first.
struct BitWriter {
    Bytes& out;
    uint32_t pending = 0;
    int count = 0;

    void Put(uint32_t value, int bits) {
        pending |= value << count;
        count += bits;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            count -= 8;
        }
    }
    void PutCode(uint32_t code, int bits) {
        uint32_t reversed = 0;
        for (int i = 0; i < bits; ++i) reversed |= ((code >> i) & 1) << (bits - 1 - i);
        Put(reversed, bits);
    }
    void Flush() {
        if (count > 0) out.push_back(static_cast<uint8_t>(pending));
        pending = 0;
        count = 0;
    }
};

// The fixed literal/length code of RFC 1951, 3.2.6.
void PutLiteralOrLength(BitWriter& bits, int symbol) {
    if (symbol < 144) bits.PutCode(0x30 + symbol, 8);
    else if (symbol < 256) bits.PutCode(0x190 + (symbol - 144), 9);
    else if (symbol < 280) bits.PutCode(symbol - 256, 7);
    else bits.PutCode(0xC0 + (symbol - 280), 8);
}

template <size_t N>
int CodeIndex(const uint16_t (&bases)[N], size_t value) {
    int index = static_cast<int>(N) - 1;
    while (bases[index] > value) --index;
    return index;
}

void PutMatch(BitWriter& bits, size_t length, size_t distance) {
    const int lengthIndex = CodeIndex(LENGTH_BASE, length);
    PutLiteralOrLength(bits, END_OF_BLOCK + 1 + lengthIndex);
    bits.Put(static_cast<uint32_t>(length - LENGTH_BASE[lengthIndex]), LENGTH_EXTRA[lengthIndex]);
    const int distanceIndex = CodeIndex(DISTANCE_BASE, distance);
    bits.PutCode(static_cast<uint32_t>(distanceIndex), DISTANCE_CODE_BITS);
    bits.Put(static_cast<uint32_t>(distance - DISTANCE_BASE[distanceIndex]), DISTANCE_EXTRA[distanceIndex]);
}

struct MatchFinder {
    const Bytes& data;
    std::vector<size_t> head = std::vector<size_t>(size_t{1} << HASH_BITS, NO_POSITION);
    std::vector<size_t> previous = std::vector<size_t>(WINDOW_SIZE, NO_POSITION);

    size_t Hash(size_t at) const {
        const uint32_t key = data[at] | data[at + 1] << 8 | data[at + 2] << 16;
        return (key * 2654435761u) >> (32 - HASH_BITS);
    }
    void Insert(size_t at) {
        if (at + MATCH_MIN > data.size()) return;
        const size_t h = Hash(at);
        previous[at % WINDOW_SIZE] = head[h];
        head[h] = at;
    }
    // The longest earlier match for the bytes at `at` (length 0 when none is MATCH_MIN long).
    void Longest(size_t at, size_t& length, size_t& distance) const {
        length = 0;
        if (at + MATCH_MIN > data.size()) return;
        const size_t limit = std::min(MATCH_MAX, data.size() - at);
        size_t candidate = head[Hash(at)];
        for (int tries = 0; tries < CHAIN_LIMIT && candidate != NO_POSITION && at - candidate <= WINDOW_SIZE; ++tries) {
            size_t n = 0;
            while (n < limit && data[candidate + n] == data[at + n]) ++n;
            if (n > length) {
                length = n;
                distance = at - candidate;
                if (n == limit) break;
            }
            const size_t next = previous[candidate % WINDOW_SIZE];
            if (next == NO_POSITION || next >= candidate) break;
            candidate = next;
        }
        if (length < MATCH_MIN) length = 0;
    }
};

// One final block with the fixed Huffman codes.
Bytes ZlibDeflate(const Bytes& data) {
    Bytes out(std::begin(ZLIB_HEADER), std::end(ZLIB_HEADER));
    BitWriter bits{out};
    bits.Put(BLOCK_FINAL, 1);
    bits.Put(BLOCK_FIXED_HUFFMAN, 2);
    MatchFinder finder{data};
    size_t at = 0;
    while (at < data.size()) {
        size_t length = 0, distance = 0;
        finder.Longest(at, length, distance);
        if (length == 0) {
            PutLiteralOrLength(bits, data[at]);
            length = 1;
        } else {
            PutMatch(bits, length, distance);
        }
        for (size_t i = 0; i < length; ++i) finder.Insert(at + i);
        at += length;
    }
    PutLiteralOrLength(bits, END_OF_BLOCK);
    bits.Flush();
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
    PutChunk(png, "IDAT", ZlibDeflate(FilteredRows(picture)));
    PutChunk(png, "IEND", Bytes());
    return png;
}

bool WritePng(const std::string& path, const RgbaPicture& picture) {
    const Bytes png = EncodePng(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}
