// The glow pass: dims every lit pixel and mixes it with its neighbours, in place, so that dots
// fade within a few frames and moving particles leave trails.
//
// On a frame of `rows` rows of `rowWords` 32-bit pixels, rows 1 to rows - 16 and words 0 to
// rowWords - 2 of each are rewritten, top to bottom and left to right. A pixel that is 0 stays 0.
// Every byte of any other pixel becomes 4 × ⌊(C + L + R + D) / 16⌋ of the same byte of the pixel
// itself (C), of the word before it as already rewritten (L; for word 0, the last word of the row
// above), of the word after it (R) and of the pixel below (D), both not yet rewritten.
//
// The show runs the pass through the frame's record (GlowPassRecorded): only chunks that may be
// lit and may have changed, or whose neighbours may have, are rewritten, and the pass keeps the
// record up to date; the result is the same as the whole pass's.
#pragma once

#include "platform/frame_record.h"

#include <cstdint>

constexpr int32_t GLOW_KEPT_BOTTOM_ROWS = 15;   // the bottom rows the pass never rewrites

using GlowPassFunction = void (*)(uint32_t* frame, int32_t rowWords, int32_t rows);

// Part of the pass: words firstWord..lastWord of rows firstRow..lastRow, inside the rows and words
// the whole pass rewrites. The words to the left of the area must already be rewritten by this
// pass (or be word 0's left neighbour), and none to its right or below it.
struct GlowArea {
    int32_t firstRow;
    int32_t lastRow;
    int32_t firstWord;
    int32_t lastWord;
};
// What the pass did in an area: whether some pixel changed, whether some pixel of its last word
// (in any of its rows) changed, and whether some pixel is lit after it.
struct GlowOutcome {
    bool changed;
    bool lastWordChanged;
    bool lit;
};
using GlowAreaFunction = GlowOutcome (*)(uint32_t* frame, int32_t rowWords, const GlowArea& area);

// The fast pass that RenderFrame runs: the fastest kernel this processor has (see ListGlowKernels).
void GlowPass(uint32_t* frame, int32_t rowWords, int32_t rows);
// The same pass byte by byte: the oracle for the fast one.
void GlowPassReference(uint32_t* frame, int32_t rowWords, int32_t rows);
GlowOutcome GlowAreaReference(uint32_t* frame, int32_t rowWords, const GlowArea& area);
// The same pass in plain integer code, row by row: what GlowPass runs where SSE2 is missing.
void GlowPassPortable(uint32_t* frame, int32_t rowWords, int32_t rows);
#if defined(__SSE2__)
// The same pass four rows at a time in SSE2 (WebAssembly SIMD in the browser build).
void GlowPassSse2(uint32_t* frame, int32_t rowWords, int32_t rows);
#endif

struct GlowKernel {
    const char* name;
    GlowPassFunction pass;   // the whole pass
    GlowAreaFunction area;   // the same kernel on part of it
};
constexpr int32_t GLOW_KERNELS_MAX = 3;

// The pass over the chunks `record` names, with `kernel` (GlowPassRecorded without one: the fastest),
// which leaves the frame as the whole pass would. A record of another shape is first reset, which
// counts everything as changed; a frame too large for a record gets the whole pass.
void GlowPassRecorded(uint32_t* frame, int32_t rowWords, int32_t rows, FrameRecord& record);
void GlowPassRecorded(uint32_t* frame, int32_t rowWords, int32_t rows, FrameRecord& record, GlowAreaFunction kernel);

// Fills `kernels` with the passes this build holds and this processor runs, slowest first:
// Portable, then Sse2 and Avx2 where there. Returns how many; GlowPass runs the last. For tests
// and benchmarks, which hold every kernel against GlowPassReference.
int32_t ListGlowKernels(GlowKernel kernels[GLOW_KERNELS_MAX]);
