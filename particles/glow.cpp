// The glow pass over the frame buffer.
//
// Per byte the new value is 4·⌊(C + L + R + D) / 16⌋. Whenever L is a multiple of 4 (every word
// the pass has rewritten or skipped as 0 is), this equals (t + L/4) & ~3 with t = ⌊(C + R + D) / 4⌋:
// t depends on original pixels only and can be computed for many pixels at once, and the step
// that stays serial along a row is a shift, an add and a mask. The sum t + L/4 is at most
// 191 + 63, so it never carries into the next byte, and the shift of a word whose bytes are
// multiples of 4 never moves a bit into the byte below.
//
// A 0 pixel stays 0 whatever its neighbours, and most of a show frame is 0: the fast kernels test
// whole blocks for 0 before they load anything else and skip them, their last word (0) being the
// next block's L. GlowPass runs the AVX2 kernel where the processor has it, else the SSE2 one.
//
// Every kernel rewrites any area of whole rows' spans whose left neighbours are final (GlowArea),
// and reports whether it changed a pixel, whether it changed a pixel of the area's last word (the
// left neighbours of the area after it), and whether a pixel it left is lit. The first word of
// each span row takes its full sum, so it needs nothing of its left neighbour.
#include "particles/glow.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint32_t MULTIPLE_OF_4 = 0xFCFCFCFCu;  // clears the two low bits of every byte
constexpr uint32_t EVEN_BYTES = 0x00FF00FFu;
constexpr int32_t FIRST_ROW = 1;

int32_t LastRow(int32_t rows) { return rows - 1 - GLOW_KEPT_BOTTOM_ROWS; }

uint32_t* RowStart(uint32_t* frame, int32_t rowWords, int32_t row) {
    return frame + static_cast<std::ptrdiff_t>(row) * rowWords;
}

// What a kernel saw of the pixels it rewrote: the bits that changed, those of them in the area's
// last word, and the bits left set.
struct Trace {
    uint32_t changed = 0;
    uint32_t lastWordChanged = 0;
    uint32_t lit = 0;
};

GlowOutcome Outcome(const Trace& trace) { return {trace.changed != 0, trace.lastWordChanged != 0, trace.lit != 0}; }

// The area of the whole pass.
GlowArea WholeArea(int32_t rowWords, int32_t rows) { return {FIRST_ROW, LastRow(rows), 0, rowWords - 2}; }

bool IsEmpty(const GlowArea& area) { return area.firstRow > area.lastRow || area.firstWord > area.lastWord; }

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

// The new first word of a span. Its left neighbour need not be a multiple of 4 (for word 0 it is
// the last word of the row above, which is never rewritten), so it takes the full sum.
uint32_t GlowFirstWord(const uint32_t* line, const uint32_t* below) {
    const uint32_t center = line[0];
    if (center == 0) return 0;
    return QuarterSum(center, line[1], below[0], line[-1]) & MULTIPLE_OF_4;
}

// Rewrites words first..last of one row; the word before `first` must already be final. The
// last word is the area's last.
void GlowSpan(uint32_t* line, const uint32_t* below, int32_t first, int32_t last, Trace& trace) {
    if (first > last) return;
    const uint32_t lastBefore = line[last];
    uint32_t left = GlowFirstWord(line + first, below + first);
    trace.changed |= left ^ line[first];
    trace.lit |= left;
    line[first] = left;
    for (int32_t word = first + 1; word <= last; ++word) {
        const uint32_t center = line[word];
        const uint32_t t = QuarterSum(center, line[word + 1], below[word], 0);
        left = center == 0 ? 0 : ((left >> 2) + t) & MULTIPLE_OF_4;
        trace.changed |= left ^ center;
        trace.lit |= left;
        line[word] = left;
    }
    trace.lastWordChanged |= line[last] ^ lastBefore;
}

// Rewrites the area's rows one after the other.
void GlowRows(uint32_t* frame, int32_t rowWords, const GlowArea& area, Trace& trace) {
    for (int32_t row = area.firstRow; row <= area.lastRow; ++row) {
        uint32_t* line = RowStart(frame, rowWords, row);
        GlowSpan(line, line + rowWords, area.firstWord, area.lastWord, trace);
    }
}

}  // namespace

GlowOutcome GlowAreaReference(uint32_t* frame, int32_t rowWords, const GlowArea& area) {
    Trace trace;
    for (int32_t row = area.firstRow; row <= area.lastRow; ++row) {
        uint32_t* line = RowStart(frame, rowWords, row);
        const uint32_t* below = line + rowWords;
        for (int32_t word = area.firstWord; word <= area.lastWord; ++word) {
            const uint32_t center = line[word];
            if (center == 0) continue;
            line[word] = GlowPixel(center, line[word - 1], line[word + 1], below[word]);
            trace.changed |= line[word] ^ center;
            if (word == area.lastWord) trace.lastWordChanged |= line[word] ^ center;
            trace.lit |= line[word];
        }
    }
    return Outcome(trace);
}

void GlowPassReference(uint32_t* frame, int32_t rowWords, int32_t rows) {
    GlowAreaReference(frame, rowWords, WholeArea(rowWords, rows));
}

GlowOutcome GlowAreaPortable(uint32_t* frame, int32_t rowWords, const GlowArea& area) {
    Trace trace;
    GlowRows(frame, rowWords, area, trace);
    return Outcome(trace);
}

void GlowPassPortable(uint32_t* frame, int32_t rowWords, int32_t rows) {
    GlowAreaPortable(frame, rowWords, WholeArea(rowWords, rows));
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

// True when the four rows' words at x..x+3 are all 0: then they stay 0 and nothing is stored.
bool AllZero(const __m128i center[BATCH]) {
    const __m128i any = _mm_or_si128(_mm_or_si128(center[0], center[1]), _mm_or_si128(center[2], center[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
}

// Marks the 0 pixels of the batch's rows; false when there are none.
bool FindZeroPixels(const __m128i center[BATCH], __m128i zero[BATCH]) {
    for (int r = 0; r < BATCH; ++r) zero[r] = _mm_cmpeq_epi32(center[r], _mm_setzero_si128());
    const __m128i any = _mm_or_si128(_mm_or_si128(zero[0], zero[1]), _mm_or_si128(zero[2], zero[3]));
    return _mm_movemask_epi8(any) != 0;
}

// Per column, the mask that keeps the multiples of 4 of lit pixels and clears pixels that are 0.
void ColumnMasks(bool someZero, const __m128i zero[BATCH], __m128i keep[BATCH]) {
    const __m128i multipleOf4 = _mm_set1_epi32(static_cast<int32_t>(MULTIPLE_OF_4));
    if (!someZero) {
        for (int c = 0; c < BATCH; ++c) keep[c] = multipleOf4;
        return;
    }
    for (int r = 0; r < BATCH; ++r) keep[r] = _mm_andnot_si128(zero[r], multipleOf4);
    Transpose(keep);
}

// True when some bit of `v` is set.
bool AnySet(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0xFFFF; }

// True when some bit of the last 32-bit lane of `v` is set: the last word of a block.
bool LastWordSet(__m128i v) { return AnySet(_mm_srli_si128(v, 12)); }

// ~t for the first word of each row, one lane per row; read before the batch stores anything.
// Only a block that is not all 0 needs it.
__m128i FirstColumnNotT(const Batch& batch, int32_t first) {
    uint32_t notT[BATCH];
    for (int r = 0; r < BATCH; ++r) {
        const uint32_t* line = batch.line[r] + first;
        notT[r] = ~QuarterSum(line[0], line[1], batch.line[r + 1][first], line[-1]);
    }
    return _mm_setr_epi32(static_cast<int32_t>(notT[0]), static_cast<int32_t>(notT[1]),
                          static_cast<int32_t>(notT[2]), static_cast<int32_t>(notT[3]));
}

// The bits a batch changed and the bits it left set, gathered over its blocks; and the bits its
// last block changed, in all four words.
struct BatchTrace {
    __m128i changed = _mm_setzero_si128();
    __m128i lastBlockChanged = _mm_setzero_si128();
    __m128i lit = _mm_setzero_si128();
};

// Where a block lies in the span a batch rewrites.
struct BlockPlace {
    bool spanStart;
    bool spanEnd;
};

// Rewrites words x..x+3 of the batch's rows and returns the new word x+3, one lane per row.
// Every load (C, R and D of all four rows) comes before the first store. With TRACK the block
// adds what it changed and left lit to `trace`; the whole pass goes without.
template <bool TRACK>
__m128i GlowBlock(const Batch& batch, int32_t x, BlockPlace place, __m128i previous, BatchTrace& trace) {
    __m128i center[BATCH + 1];
    for (int r = 0; r < BATCH; ++r) center[r] = Load(batch.line[r] + x);
    if (AllZero(center)) return _mm_setzero_si128();
    center[BATCH] = Load(batch.line[BATCH] + x);
    __m128i zero[BATCH];
    const bool someZero = FindZeroPixels(center, zero);

    __m128i column[BATCH];
    for (int r = 0; r < BATCH; ++r)
        column[r] = InvertedQuarterSum(center[r], Load(batch.line[r] + x + 1), center[r + 1]);
    Transpose(column);
    // The span's first word heads the chain with a t that already holds its left neighbour; with
    // previous = 0 the step then gives n = t & keep.
    if (place.spanStart) column[0] = FirstColumnNotT(batch, x);
    __m128i keep[BATCH];
    ColumnMasks(someZero, zero, keep);

    for (int c = 0; c < BATCH; ++c) previous = column[c] = ChainStep(previous, column[c], keep[c]);
    Transpose(column);
    for (int r = 0; r < BATCH; ++r) {
        if constexpr (TRACK) {
            const __m128i changed = _mm_xor_si128(column[r], center[r]);
            trace.changed = _mm_or_si128(trace.changed, changed);
            if (place.spanEnd) trace.lastBlockChanged = _mm_or_si128(trace.lastBlockChanged, changed);
            trace.lit = _mm_or_si128(trace.lit, column[r]);
        }
        Store(batch.line[r] + x, column[r]);
    }
    return previous;
}

// Rewrites words first..last of the batch's rows: whole 4-word blocks first, then the words left
// over row by row.
template <bool TRACK>
void GlowBatch(const Batch& batch, int32_t first, int32_t last, Trace& trace) {
    const int32_t blockEnd = first + (last - first + 1) / BATCH * BATCH;
    __m128i previous = _mm_setzero_si128();
    BatchTrace blocks;
    for (int32_t x = first; x < blockEnd; x += BATCH)
        previous = GlowBlock<TRACK>(batch, x, {x == first, x + BATCH - 1 == last}, previous, blocks);
    if constexpr (TRACK) {
        trace.changed |= AnySet(blocks.changed) ? 1u : 0u;
        trace.lastWordChanged |= LastWordSet(blocks.lastBlockChanged) ? 1u : 0u;
        trace.lit |= AnySet(blocks.lit) ? 1u : 0u;
    }
    for (int r = 0; r < BATCH; ++r) GlowSpan(batch.line[r], batch.line[r + 1], blockEnd, last, trace);
}

// The area's rows in 4-row batches, the rows left over one by one.
template <bool TRACK>
void GlowBatches(uint32_t* frame, int32_t rowWords, const GlowArea& area, Trace& trace) {
    int32_t row = area.firstRow;
    for (; row + BATCH - 1 <= area.lastRow; row += BATCH) {
        Batch batch;
        for (int r = 0; r <= BATCH; ++r) batch.line[r] = RowStart(frame, rowWords, row + r);
        GlowBatch<TRACK>(batch, area.firstWord, area.lastWord, trace);
    }
    GlowRows(frame, rowWords, {row, area.lastRow, area.firstWord, area.lastWord}, trace);
}

}  // namespace

GlowOutcome GlowAreaSse2(uint32_t* frame, int32_t rowWords, const GlowArea& area) {
    Trace trace;
    if (!IsEmpty(area)) GlowBatches<true>(frame, rowWords, area, trace);
    return Outcome(trace);
}

void GlowPassSse2(uint32_t* frame, int32_t rowWords, int32_t rows) {
    Trace unused;
    const GlowArea area = WholeArea(rowWords, rows);
    if (!IsEmpty(area)) GlowBatches<false>(frame, rowWords, area, unused);
}

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// The same batches in AVX2, two at a time: the low 128 bits of a register belong to a batch of
// rows 0..3, the high 128 bits to the batch of rows 4..7 below it. Both chains are independent,
// so each step advances both, and the 128-bit transposes work on both halves at once. These
// functions are compiled for AVX2 whatever the build's flags; GlowPass calls them only where the
// processor has it.
#define AVX2_KERNEL __attribute__((target("avx2")))

namespace {

constexpr int32_t PAIR_ROWS = 2 * BATCH;
constexpr int32_t WIDE_WORDS = 8;   // 32-bit words per 256-bit register

struct BatchPair {
    Batch upper;   // rows 0..3 and row 4
    Batch lower;   // rows 4..7 and row 8
};

// Words x..x+3 of row r of each batch: the upper batch's in the low half.
AVX2_KERNEL __m256i LoadPair(const BatchPair& pair, int r, int32_t x) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pair.lower.line[r] + x),
                               reinterpret_cast<const __m128i*>(pair.upper.line[r] + x));
}

AVX2_KERNEL void TransposeHalves(__m256i v[BATCH]) {
    const __m256i rows01Low = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i rows01High = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i rows23Low = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i rows23High = _mm256_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm256_unpacklo_epi64(rows01Low, rows23Low);
    v[1] = _mm256_unpackhi_epi64(rows01Low, rows23Low);
    v[2] = _mm256_unpacklo_epi64(rows01High, rows23High);
    v[3] = _mm256_unpackhi_epi64(rows01High, rows23High);
}

// As InvertedQuarterSum, 32 bytes at a time.
AVX2_KERNEL __m256i InvertedQuarterSumWide(__m256i c, __m256i r, __m256i d) {
    const __m256i roundedCR = _mm256_avg_epu8(c, r);
    const __m256i notOdd = _mm256_andnot_si256(_mm256_xor_si256(c, r), _mm256_set1_epi8(1));
    const __m256i roundedDE = _mm256_avg_epu8(d, notOdd);
    return _mm256_sub_epi8(_mm256_setzero_si256(), _mm256_avg_epu8(roundedCR, roundedDE));
}

AVX2_KERNEL __m256i ChainStepWide(__m256i previous, __m256i notT, __m256i keep) {
    return _mm256_andnot_si256(_mm256_sub_epi8(notT, _mm256_srli_epi32(previous, 2)), keep);
}

// As FirstColumnNotT for the eight rows, in this function's own instruction set: SSE code called
// from here would pay for every switch between it and AVX. Only a block that is not all 0 needs it.
AVX2_KERNEL __m256i PairFirstColumnNotT(const BatchPair& pair, int32_t first) {
    const Batch* halves[] = {&pair.upper, &pair.lower};
    int32_t notT[PAIR_ROWS];
    for (int h = 0; h < 2; ++h) {
        for (int r = 0; r < BATCH; ++r) {
            const uint32_t* line = halves[h]->line[r] + first;
            notT[h * BATCH + r] = static_cast<int32_t>(~QuarterSum(line[0], line[1], halves[h]->line[r + 1][first], line[-1]));
        }
    }
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(notT));
}

// True when rows 0..7 are 0 at words x..x+7.
AVX2_KERNEL bool WideSpanIsZero(const BatchPair& pair, int32_t x) {
    __m256i any = _mm256_setzero_si256();
    for (int r = 0; r < BATCH; ++r) {
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair.upper.line[r] + x)));
        any = _mm256_or_si256(any, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair.lower.line[r] + x)));
    }
    return _mm256_testz_si256(any, any) != 0;
}

struct PairTrace {
    __m256i changed;
    __m256i lastBlockChanged;
    __m256i lit;
};

// Rewrites words x..x+3 of the eight rows and returns the new word x+3 of each, as GlowBlock does
// for four. Every load comes before the first store.
template <bool TRACK>
AVX2_KERNEL __m256i GlowPairBlock(const BatchPair& pair, int32_t x, BlockPlace place, __m256i previous,
                                  PairTrace& trace) {
    __m256i center[BATCH + 1];
    for (int r = 0; r < BATCH; ++r) center[r] = LoadPair(pair, r, x);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(center[0], center[1]), _mm256_or_si256(center[2], center[3]));
    if (_mm256_testz_si256(any, any)) return _mm256_setzero_si256();
    center[BATCH] = LoadPair(pair, BATCH, x);

    __m256i column[BATCH];
    for (int r = 0; r < BATCH; ++r)
        column[r] = InvertedQuarterSumWide(center[r], LoadPair(pair, r, x + 1), center[r + 1]);
    TransposeHalves(column);
    if (place.spanStart) column[0] = PairFirstColumnNotT(pair, x);

    const __m256i multipleOf4 = _mm256_set1_epi32(static_cast<int32_t>(MULTIPLE_OF_4));
    __m256i keep[BATCH];
    __m256i zeros = _mm256_setzero_si256();
    for (int r = 0; r < BATCH; ++r) {
        const __m256i zero = _mm256_cmpeq_epi32(center[r], _mm256_setzero_si256());
        zeros = _mm256_or_si256(zeros, zero);
        keep[r] = _mm256_andnot_si256(zero, multipleOf4);
    }
    if (!_mm256_testz_si256(zeros, zeros)) TransposeHalves(keep);

    for (int c = 0; c < BATCH; ++c) previous = column[c] = ChainStepWide(previous, column[c], keep[c]);
    TransposeHalves(column);
    for (int r = 0; r < BATCH; ++r) {
        if constexpr (TRACK) {
            const __m256i changed = _mm256_xor_si256(column[r], center[r]);
            trace.changed = _mm256_or_si256(trace.changed, changed);
            if (place.spanEnd) trace.lastBlockChanged = _mm256_or_si256(trace.lastBlockChanged, changed);
            trace.lit = _mm256_or_si256(trace.lit, column[r]);
        }
        _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(pair.lower.line[r] + x),
                             reinterpret_cast<__m128i*>(pair.upper.line[r] + x), column[r]);
    }
    return previous;
}

// Rewrites words first..last of the pair's eight rows: 4-word blocks, skipping 8-word spans that
// are 0 in every row, then the words left over row by row.
template <bool TRACK>
AVX2_KERNEL void GlowPair(const BatchPair& pair, int32_t first, int32_t last, Trace& trace) {
    const int32_t blockEnd = first + (last - first + 1) / BATCH * BATCH;
    __m256i previous = _mm256_setzero_si256();
    PairTrace blocks{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    int32_t x = first;
    while (x < blockEnd) {
        if (x + WIDE_WORDS <= blockEnd && WideSpanIsZero(pair, x)) {
            previous = _mm256_setzero_si256();
            x += WIDE_WORDS;
            continue;
        }
        previous = GlowPairBlock<TRACK>(pair, x, {x == first, x + BATCH - 1 == last}, previous, blocks);
        x += BATCH;
    }
    if constexpr (TRACK) {
        // The last word of each half: 32-bit lanes 3 and 7.
        const __m256i lastWords = _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1);
        trace.changed |= _mm256_testz_si256(blocks.changed, blocks.changed) ? 0u : 1u;
        trace.lastWordChanged |= _mm256_testz_si256(blocks.lastBlockChanged, lastWords) ? 0u : 1u;
        trace.lit |= _mm256_testz_si256(blocks.lit, blocks.lit) ? 0u : 1u;
    }
    for (int r = 0; r < BATCH; ++r) GlowSpan(pair.upper.line[r], pair.upper.line[r + 1], blockEnd, last, trace);
    for (int r = 0; r < BATCH; ++r) GlowSpan(pair.lower.line[r], pair.lower.line[r + 1], blockEnd, last, trace);
}

template <bool TRACK>
AVX2_KERNEL void GlowPairs(uint32_t* frame, int32_t rowWords, const GlowArea& area, Trace& trace) {
    int32_t row = area.firstRow;
    for (; row + PAIR_ROWS - 1 <= area.lastRow; row += PAIR_ROWS) {
        BatchPair pair;
        for (int r = 0; r <= BATCH; ++r) {
            pair.upper.line[r] = RowStart(frame, rowWords, row + r);
            pair.lower.line[r] = RowStart(frame, rowWords, row + BATCH + r);
        }
        GlowPair<TRACK>(pair, area.firstWord, area.lastWord, trace);
    }
    GlowBatches<TRACK>(frame, rowWords, {row, area.lastRow, area.firstWord, area.lastWord}, trace);
}

AVX2_KERNEL GlowOutcome GlowAreaAvx2(uint32_t* frame, int32_t rowWords, const GlowArea& area) {
    Trace trace;
    if (!IsEmpty(area)) GlowPairs<true>(frame, rowWords, area, trace);
    return Outcome(trace);
}

AVX2_KERNEL void GlowPassAvx2(uint32_t* frame, int32_t rowWords, int32_t rows) {
    Trace unused;
    const GlowArea area = WholeArea(rowWords, rows);
    if (!IsEmpty(area)) GlowPairs<false>(frame, rowWords, area, unused);
}

}  // namespace
#undef AVX2_KERNEL
#endif
#endif

int32_t ListGlowKernels(GlowKernel kernels[GLOW_KERNELS_MAX]) {
    int32_t count = 0;
    kernels[count++] = {"Portable", GlowPassPortable, GlowAreaPortable};
#if defined(__SSE2__)
    kernels[count++] = {"Sse2", GlowPassSse2, GlowAreaSse2};
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) kernels[count++] = {"Avx2", GlowPassAvx2, GlowAreaAvx2};
#endif
    return count;
}

namespace {

// The last kernel listed is the fastest this processor runs.
const GlowKernel& FastestKernel() {
    static const GlowKernel chosen = [] {
        GlowKernel kernels[GLOW_KERNELS_MAX];
        return kernels[ListGlowKernels(kernels) - 1];
    }();
    return chosen;
}

// A chunk whose pixels the pass changed: the chunks whose pixels read them as neighbours must be
// rewritten in the next pass, the one to the left (R) and the one above (D). The one to the right
// (L) follows in this pass already, when its left neighbours changed.
void MarkChanged(FrameRecord& record, int32_t band, int32_t column) {
    record.chunks[band][column] |= CHUNK_STALE | CHUNK_UNSHOWN;
    if (column > 0) record.chunks[band][column - 1] |= CHUNK_STALE;
    if (band > 0) record.chunks[band - 1][column] |= CHUNK_STALE;
}

// Rows first..last of one band, chunk by chunk from the left. A chunk is rewritten where it may
// be lit and it is stale, or the chunk to its left has just changed its last words, which are
// this chunk's first words' left neighbours.
void GlowBand(uint32_t* frame, int32_t rowWords, FrameRecord& record, int32_t band, int32_t first, int32_t last,
              GlowAreaFunction kernel) {
    bool leftEdgeChanged = false;
    for (int32_t column = 0; column < record.columns; ++column) {
        uint8_t& flags = record.chunks[band][column];
        const bool due = (flags & CHUNK_LIT) != 0 && ((flags & CHUNK_STALE) != 0 || leftEdgeChanged);
        flags &= ~CHUNK_STALE;
        leftEdgeChanged = false;
        const int32_t firstWord = column * CHUNK_WORDS;
        const GlowArea area{first, last, firstWord, std::min(firstWord + CHUNK_WORDS - 1, rowWords - 2)};
        if (!due || IsEmpty(area)) continue;
        const GlowOutcome outcome = kernel(frame, rowWords, area);
        leftEdgeChanged = outcome.lastWordChanged;
        if (!outcome.lit) flags &= ~CHUNK_LIT;
        if (outcome.changed) MarkChanged(record, band, column);
    }
}

}  // namespace

void GlowPass(uint32_t* frame, int32_t rowWords, int32_t rows) { FastestKernel().pass(frame, rowWords, rows); }

void GlowPassRecorded(uint32_t* frame, int32_t rowWords, int32_t rows, FrameRecord& record, GlowAreaFunction kernel) {
    const int32_t lastRow = LastRow(rows);
    if (lastRow < FIRST_ROW) return;
    if (!RecordCovers(record, rowWords, rows) && !ResetRecord(record, rowWords, rows)) {
        kernel(frame, rowWords, WholeArea(rowWords, rows));
        return;
    }
    for (int32_t band = BandOfRow(FIRST_ROW); band <= BandOfRow(lastRow); ++band) {
        const int32_t first = std::max(FirstRowOfBand(band), FIRST_ROW);
        const int32_t last = std::min(FirstRowOfBand(band + 1) - 1, lastRow);
        GlowBand(frame, rowWords, record, band, first, last, kernel);
    }
}

void GlowPassRecorded(uint32_t* frame, int32_t rowWords, int32_t rows, FrameRecord& record) {
    GlowPassRecorded(frame, rowWords, rows, record, FastestKernel().area);
}
