// The record of a frame's chunks: which may be lit, which the glow pass must rewrite, which the
// display has not shown yet.
#include "platform/frame_record.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t ColumnOfWord(int32_t word) { return word / CHUNK_WORDS; }

// Sets `flags` on the chunks covering pixels x0..x1 of rows y0..y1, clipped to the frame.
void MarkChunks(FrameRecord& record, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t flags) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, record.rowWords - 1);
    y1 = std::min(y1, record.rows - 1);
    if (x0 > x1 || y0 > y1) return;
    const int32_t lastColumn = ColumnOfWord(x1);
    for (int32_t band = BandOfRow(y0); band <= BandOfRow(y1); ++band) {
        for (int32_t column = ColumnOfWord(x0); column <= lastColumn; ++column) record.chunks[band][column] |= flags;
    }
}

// A run of unshown chunks in one band, columns first..last, and the rectangle it extends.
struct Run {
    int32_t first;
    int32_t last;
    int32_t rect;
};

FrameRect RunRect(const FrameRecord& record, int32_t band, int32_t first, int32_t last) {
    const int32_t top = FirstRowOfBand(band);
    const int32_t bottom = std::min(FirstRowOfBand(band + 1), record.rows);
    const int32_t left = first * CHUNK_WORDS;
    const int32_t right = std::min((last + 1) * CHUNK_WORDS, record.rowWords);
    return {left, top, right - left, bottom - top};
}

}  // namespace

bool ResetRecord(FrameRecord& record, int32_t rowWords, int32_t rows) {
    const bool fits = rowWords > 0 && rows > 0 && rowWords <= RECORD_MAX_WORDS && rows <= RECORD_MAX_ROWS;
    record.rowWords = fits ? rowWords : 0;
    record.rows = fits ? rows : 0;
    record.bands = fits ? BandOfRow(rows - 1) + 1 : 0;
    record.columns = fits ? ColumnOfWord(rowWords - 1) + 1 : 0;
    std::memset(record.chunks, CHUNK_WRITTEN, sizeof record.chunks);
    return fits;
}

bool RecordCovers(const FrameRecord& record, int32_t rowWords, int32_t rows) {
    return record.rowWords == rowWords && record.rows == rows && rowWords > 0;
}

// Clipped first, so that the neighbours' offsets cannot overflow.
void MarkWritten(FrameRecord& record, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, record.rowWords - 1);
    y1 = std::min(y1, record.rows - 1);
    if (x0 > x1 || y0 > y1) return;
    MarkChunks(record, x0, y0, x1, y1, CHUNK_WRITTEN);
    MarkChunks(record, x0 - 1, y0 - 1, x1 + 1, y1, CHUNK_STALE);
    // Word 0 of each row takes the last word of the row above as its left neighbour.
    if (x1 >= record.rowWords - 1) MarkChunks(record, 0, y0 + 1, 0, y1 + 1, CHUNK_STALE);
}

// Most plotted pixels lie inside their chunk, away from its left, right and top edges: then the
// pixels that read them are in the same chunk.
void MarkWrittenPixel(FrameRecord& record, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= record.rowWords || y >= record.rows) return;
    const int32_t inChunk = x % CHUNK_WORDS;
    const bool inside = inChunk != 0 && inChunk != CHUNK_WORDS - 1 && x != record.rowWords - 1 &&
                        (y + BAND_ROW_OFFSET) % CHUNK_ROWS != 0;
    if (!inside) {
        MarkWritten(record, x, y, x, y);
        return;
    }
    record.chunks[BandOfRow(y)][x / CHUNK_WORDS] |= CHUNK_WRITTEN;
}

void MarkWrittenWord(FrameRecord& record, int64_t word) {
    if (word < 0 || word >= static_cast<int64_t>(record.rowWords) * record.rows) return;
    MarkWrittenPixel(record, static_cast<int32_t>(word % record.rowWords), static_cast<int32_t>(word / record.rowWords));
}

int32_t TakeUnshownRects(FrameRecord& record, FrameRect* rects, int32_t capacity) {
    Run previous[RECORD_MAX_COLUMNS];
    int32_t previousCount = 0;
    int32_t count = 0;
    bool overflow = false;
    for (int32_t band = 0; band < record.bands; ++band) {
        Run current[RECORD_MAX_COLUMNS];
        int32_t currentCount = 0;
        uint8_t* line = record.chunks[band];
        int32_t column = 0;
        while (column < record.columns) {
            if ((line[column] & CHUNK_UNSHOWN) == 0) {
                ++column;
                continue;
            }
            const int32_t first = column;
            while (column < record.columns && (line[column] & CHUNK_UNSHOWN) != 0) line[column++] &= ~CHUNK_UNSHOWN;
            Run run{first, column - 1, -1};
            // The same run in the band above: its rectangle grows down by this band.
            for (int32_t i = 0; i < previousCount && run.rect < 0; ++i) {
                if (previous[i].first == run.first && previous[i].last == run.last) run.rect = previous[i].rect;
            }
            if (run.rect >= 0) {
                const FrameRect below = RunRect(record, band, run.first, run.last);
                rects[run.rect].h = below.y + below.h - rects[run.rect].y;
            } else if (count < capacity) {
                run.rect = count;
                rects[count++] = RunRect(record, band, run.first, run.last);
            } else {
                overflow = true;
            }
            current[currentCount++] = run;
        }
        std::copy(current, current + currentCount, previous);
        previousCount = currentCount;
    }
    if (!overflow) return count;
    rects[0] = {0, 0, record.rowWords, record.rows};
    return 1;
}
