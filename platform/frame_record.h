// The record of a frame's chunks: which may hold a pixel other than 0, which the glow pass must
// rewrite, and which changed since the display last showed them.
//
// A chunk is 8 rows × 32 words. Band b holds rows 8b - 7 to 8b, so row 0 is band 0 alone and the
// glow pass's rows, from row 1, fill whole bands. Whatever writes a frame marks the pixels it
// wrote (MarkWritten); the glow pass keeps the rest (particles/glow.cpp). Only the frame buffer,
// the drawing functions, the renderer and the glow pass use this header; the display back ends
// read the changes through TakeFrameChanges (frame_backend.h).
#pragma once

#include "platform/frame_backend.h"

#include <cstdint>

constexpr int32_t CHUNK_ROWS = 8;
constexpr int32_t CHUNK_WORDS = 32;
constexpr int32_t BAND_ROW_OFFSET = CHUNK_ROWS - 1;   // band b starts at row 8b - 7
constexpr int32_t RECORD_MAX_WORDS = 1024;            // the widest frame a record covers, in words
constexpr int32_t RECORD_MAX_ROWS = 1024;
constexpr int32_t RECORD_MAX_BANDS = (RECORD_MAX_ROWS - 1 + BAND_ROW_OFFSET) / CHUNK_ROWS + 1;
constexpr int32_t RECORD_MAX_COLUMNS = (RECORD_MAX_WORDS + CHUNK_WORDS - 1) / CHUNK_WORDS;

constexpr uint8_t CHUNK_LIT = 1;       // may hold a pixel other than 0
// The glow pass must rewrite it (where lit): its pixels, or pixels they read as neighbours, may
// have changed since the pass last left it as it was.
constexpr uint8_t CHUNK_STALE = 2;
constexpr uint8_t CHUNK_UNSHOWN = 4;   // may have changed since the display last took the changes
constexpr uint8_t CHUNK_WRITTEN = CHUNK_LIT | CHUNK_STALE | CHUNK_UNSHOWN;

struct FrameRecord {
    int32_t rowWords = 0;   // the frame it covers: words per row and rows
    int32_t rows = 0;
    int32_t bands = 0;
    int32_t columns = 0;    // chunks per band
    uint8_t chunks[RECORD_MAX_BANDS][RECORD_MAX_COLUMNS] = {};
};

inline int32_t BandOfRow(int32_t row) { return (row + BAND_ROW_OFFSET) / CHUNK_ROWS; }
inline int32_t FirstRowOfBand(int32_t band) { return band == 0 ? 0 : band * CHUNK_ROWS - BAND_ROW_OFFSET; }

// Covers a frame of that shape (at most RECORD_MAX_WORDS × RECORD_MAX_ROWS) with every chunk
// marked written: lit, stale and unshown. False for a shape too large; the record then covers nothing.
bool ResetRecord(FrameRecord& record, int32_t rowWords, int32_t rows);
bool RecordCovers(const FrameRecord& record, int32_t rowWords, int32_t rows);

// Pixels x0..x1 of rows y0..y1 were written (clipped to the frame). Their chunks become written,
// and the chunks of the pixels that read them as neighbours stale: the pixel to the left (R), above
// (D) and to the right (L), and for the last word of a row, word 0 of the row below.
void MarkWritten(FrameRecord& record, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The same for one pixel, and for one word of the frame counted from pixel (0, 0); pixels and
// words outside the frame are ignored.
void MarkWrittenPixel(FrameRecord& record, int32_t x, int32_t y);
void MarkWrittenWord(FrameRecord& record, int64_t word);

// The chunks marked unshown, as rectangles of whole chunks (clipped to the frame), with their
// marks cleared. Neighbouring chunks of a band are joined into one rectangle, and a rectangle
// continues down through bands with the same run. When more than `capacity` rectangles would be
// needed, the whole frame is the one rectangle. Returns the count; capacity must be at least 1.
int32_t TakeUnshownRects(FrameRecord& record, FrameRect* rects, int32_t capacity);

// The record of the program's frame buffer (frame_buffer.cpp).
FrameRecord& ScreenRecord();
