// The glow pass over the frame buffer.
//
// Per byte the new value is 4·⌊(C + L + R + D) / 16⌋. Whenever L is a multiple of 4 (every word
// the pass has rewritten or skipped as 0 is), this equals (t + L/4) & ~3 with t = ⌊(C + R + D) / 4⌋:
// t depends on original pixels only and can be computed for many pixels at once, and the step
// that stays serial along a row is a shift, an add and a mask. The sum t + L/4 is at most
// 191 + 63, so it never carries into the next byte, and the shift of a word whose bytes are
// multiples of 4 never moves a bit into the byte below.
#include "particles/glow.h"

#include <cstddef>

namespace {

constexpr uint32_t MULTIPLE_OF_4 = 0xFCFCFCFCu;  // clears the two low bits of every byte
constexpr uint32_t EVEN_BYTES = 0x00FF00FFu;
constexpr int32_t FIRST_ROW = 1;

int32_t LastRow(int32_t rows) { return rows - 1 - GLOW_KEPT_BOTTOM_ROWS; }

uint32_t* RowStart(uint32_t* frame, int32_t rowWords, int32_t row) {
    return frame + static_cast<std::ptrdiff_t>(row) * rowWords;
}

uint32_t GlowPixel(uint32_t c, uint32_t l, uint32_t r, uint32_t d) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((c >> shift) & 0xFF) + ((l >> shift) & 0xFF) + ((r >> shift) & 0xFF) +
                             ((d >> shift) & 0xFF);
        result |= ((sum >> 4) << 2) << shift;
    }
    return result;
}

// Per byte ⌊(c + r + d + l) / 4⌋. A sum of four bytes needs 10 bits, so even and odd bytes are
// summed apart, each in a 16-bit lane.
uint32_t QuarterSum(uint32_t c, uint32_t r, uint32_t d, uint32_t l) {
    const uint32_t even = (c & EVEN_BYTES) + (r & EVEN_BYTES) + (d & EVEN_BYTES) + (l & EVEN_BYTES);
    const uint32_t odd = ((c >> 8) & EVEN_BYTES) + ((r >> 8) & EVEN_BYTES) + ((d >> 8) & EVEN_BYTES) +
                         ((l >> 8) & EVEN_BYTES);
    return ((even >> 2) & EVEN_BYTES) | (((odd >> 2) & EVEN_BYTES) << 8);
}

// The new word 0 of a row. Its left neighbour, the last word of the row above, is never
// rewritten and need not be a multiple of 4, so it takes the full sum.
uint32_t GlowFirstWord(const uint32_t* line, const uint32_t* below) {
    const uint32_t center = line[0];
    if (center == 0) return 0;
    return QuarterSum(center, line[1], below[0], line[-1]) & MULTIPLE_OF_4;
}

// Rewrites words first..last of one row; the word before `first` must already be final.
void GlowSpan(uint32_t* line, const uint32_t* below, int32_t first, int32_t last) {
    if (first > last) return;
    int32_t word = first;
    if (word == 0) {
        line[0] = GlowFirstWord(line, below);
        ++word;
    }
    uint32_t left = line[word - 1];
    for (; word <= last; ++word) {
        const uint32_t center = line[word];
        const uint32_t t = QuarterSum(center, line[word + 1], below[word], 0);
        left = center == 0 ? 0 : ((left >> 2) + t) & MULTIPLE_OF_4;
        line[word] = left;
    }
}

// Rewrites rows first..last whole, one after the other.
void GlowRows(uint32_t* frame, int32_t rowWords, int32_t first, int32_t last) {
    for (int32_t row = first; row <= last; ++row) {
        uint32_t* line = RowStart(frame, rowWords, row);
        GlowSpan(line, line + rowWords, 0, rowWords - 2);
    }
}

}  // namespace

void GlowPassReference(uint32_t* frame, int32_t rowWords, int32_t rows) {
    for (int32_t row = FIRST_ROW; row <= LastRow(rows); ++row) {
        uint32_t* line = RowStart(frame, rowWords, row);
        const uint32_t* below = line + rowWords;
        for (int32_t word = 0; word <= rowWords - 2; ++word) {
            if (line[word] == 0) continue;
            line[word] = GlowPixel(line[word], line[word - 1], line[word + 1], below[word]);
        }
    }
}

void GlowPassPortable(uint32_t* frame, int32_t rowWords, int32_t rows) {
    GlowRows(frame, rowWords, FIRST_ROW, LastRow(rows));
}

#if defined(__SSE2__)
#include <emmintrin.h>

// Four rows are rewritten together, one per 32-bit lane: t is computed row by row, 4×4 blocks
// are transposed so that one register holds one column of the four rows, the serial step runs
// on whole columns, and the result is transposed back.
namespace {

constexpr int32_t BATCH = 4;  // rows per batch, and 32-bit lanes per register

struct Batch {
    uint32_t* line[BATCH + 1];  // the batch's rows and the row below them, which only feeds D
};

enum class ZeroPixels { NONE, SOME, ALL };

__m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void Transpose(__m128i v[BATCH]) {
    const __m128i rows01Low = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i rows01High = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i rows23Low = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i rows23High = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(rows01Low, rows23Low);
    v[1] = _mm_unpackhi_epi64(rows01Low, rows23Low);
    v[2] = _mm_unpacklo_epi64(rows01High, rows23High);
    v[3] = _mm_unpackhi_epi64(rows01High, rows23High);
}

// ~⌊(c + r + d) / 4⌋ per byte, from pavgb's rounded-up averages alone. With u = ⌈(c + r) / 2⌉
// and e = (c ^ r) & 1, c + r = 2u - e, and ⌊y / 4⌋ + 1 = ⌈(y + 1) / 4⌉ turns the sum into
// t + 1 = ⌈(2u + d + 1 - e) / 4⌉ = ⌈(u + ⌈(d + 1 - e) / 2⌉) / 2⌉. Then ~t = -(t + 1).
__m128i InvertedQuarterSum(__m128i c, __m128i r, __m128i d) {
    const __m128i roundedCR = _mm_avg_epu8(c, r);
    const __m128i notOdd = _mm_andnot_si128(_mm_xor_si128(c, r), _mm_set1_epi8(1));
    const __m128i roundedDE = _mm_avg_epu8(d, notOdd);
    return _mm_sub_epi8(_mm_setzero_si128(), _mm_avg_epu8(roundedCR, roundedDE));
}

// One serial step for a column of four rows: n = (t + previous / 4) & keep. With ~t at hand,
// t + x = ~(~t - x) per byte, and ~t - x never borrows since t + x ≤ 254.
__m128i ChainStep(__m128i previous, __m128i notT, __m128i keep) {
    return _mm_andnot_si128(_mm_sub_epi8(notT, _mm_srli_epi32(previous, 2)), keep);
}

ZeroPixels FindZeroPixels(const __m128i center[BATCH], __m128i zero[BATCH]) {
    for (int r = 0; r < BATCH; ++r) zero[r] = _mm_cmpeq_epi32(center[r], _mm_setzero_si128());
    const __m128i any = _mm_or_si128(_mm_or_si128(zero[0], zero[1]), _mm_or_si128(zero[2], zero[3]));
    if (_mm_movemask_epi8(any) == 0) return ZeroPixels::NONE;
    const __m128i all = _mm_and_si128(_mm_and_si128(zero[0], zero[1]), _mm_and_si128(zero[2], zero[3]));
    return _mm_movemask_epi8(all) == 0xFFFF ? ZeroPixels::ALL : ZeroPixels::SOME;
}

// Per column, the mask that keeps the multiples of 4 of lit pixels and clears pixels that are 0.
void ColumnMasks(ZeroPixels zeros, const __m128i zero[BATCH], __m128i keep[BATCH]) {
    const __m128i multipleOf4 = _mm_set1_epi32(static_cast<int32_t>(MULTIPLE_OF_4));
    if (zeros == ZeroPixels::NONE) {
        for (int c = 0; c < BATCH; ++c) keep[c] = multipleOf4;
        return;
    }
    for (int r = 0; r < BATCH; ++r) keep[r] = _mm_andnot_si128(zero[r], multipleOf4);
    Transpose(keep);
}

// ~t for word 0 of each row, one lane per row; read before the batch stores anything.
__m128i FirstColumnNotT(const Batch& batch) {
    uint32_t notT[BATCH];
    for (int r = 0; r < BATCH; ++r) {
        const uint32_t* line = batch.line[r];
        notT[r] = ~QuarterSum(line[0], line[1], batch.line[r + 1][0], line[-1]);
    }
    return _mm_setr_epi32(static_cast<int32_t>(notT[0]), static_cast<int32_t>(notT[1]),
                          static_cast<int32_t>(notT[2]), static_cast<int32_t>(notT[3]));
}

// Rewrites words x..x+3 of the batch's rows and returns the new word x+3, one lane per row.
// Every load (C, R and D of all four rows) comes before the first store.
__m128i GlowBlock(const Batch& batch, int32_t x, __m128i previous, __m128i firstColumnNotT) {
    __m128i center[BATCH + 1];
    for (int r = 0; r <= BATCH; ++r) center[r] = Load(batch.line[r] + x);
    __m128i zero[BATCH];
    const ZeroPixels zeros = FindZeroPixels(center, zero);
    if (zeros == ZeroPixels::ALL) return _mm_setzero_si128();  // stays 0, nothing to store

    __m128i column[BATCH];
    for (int r = 0; r < BATCH; ++r)
        column[r] = InvertedQuarterSum(center[r], Load(batch.line[r] + x + 1), center[r + 1]);
    Transpose(column);
    // Word 0 heads the chain with a t that already holds its left neighbour; with previous = 0
    // the step then gives n = t & keep.
    if (x == 0) column[0] = firstColumnNotT;
    __m128i keep[BATCH];
    ColumnMasks(zeros, zero, keep);

    for (int c = 0; c < BATCH; ++c) previous = column[c] = ChainStep(previous, column[c], keep[c]);
    Transpose(column);
    for (int r = 0; r < BATCH; ++r) Store(batch.line[r] + x, column[r]);
    return previous;
}

// Rewrites the batch's rows: whole 4-word blocks first, then the words left over row by row.
void GlowBatch(const Batch& batch, int32_t rowWords) {
    const int32_t lastWord = rowWords - 2;
    const int32_t blockEnd = (lastWord + 1) / BATCH * BATCH;
    const __m128i firstColumnNotT = blockEnd > 0 ? FirstColumnNotT(batch) : _mm_setzero_si128();
    __m128i previous = _mm_setzero_si128();
    for (int32_t x = 0; x < blockEnd; x += BATCH) previous = GlowBlock(batch, x, previous, firstColumnNotT);
    for (int r = 0; r < BATCH; ++r) GlowSpan(batch.line[r], batch.line[r + 1], blockEnd, lastWord);
}

}  // namespace

void GlowPass(uint32_t* frame, int32_t rowWords, int32_t rows) {
    int32_t row = FIRST_ROW;
    for (; row + BATCH - 1 <= LastRow(rows); row += BATCH) {
        Batch batch;
        for (int r = 0; r <= BATCH; ++r) batch.line[r] = RowStart(frame, rowWords, row + r);
        GlowBatch(batch, rowWords);
    }
    GlowRows(frame, rowWords, row, LastRow(rows));
}
#else
void GlowPass(uint32_t* frame, int32_t rowWords, int32_t rows) { GlowPassPortable(frame, rowWords, rows); }
#endif
