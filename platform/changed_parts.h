// Copies the parts of a frame that may have changed into a display's own copy of it, converting
// each pixel on the way, and finds the rectangles that did change: a display that hands its
// picture on (the browser's worker to its page) then passes on only those.
//
// The parts that may have changed come from TakeFrameChanges, in whole 8-row × 32-pixel chunks, of
// which only a few pixels change between two refreshes while the glow fades a trail. Each area is
// looked at in cells of that size; the pixels a cell changed give it a bounding box, and the boxes
// of neighbouring cells in a row of cells are joined while that adds little area.
#pragma once

#include "platform/frame_backend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

constexpr int32_t CHANGE_CELL_ROWS = 8;
constexpr int32_t CHANGE_CELL_PIXELS = 32;
// Two boxes become one when that covers at most this many pixels more than both: each rectangle
// costs a receiver about as much as copying that many pixels.
constexpr int32_t CHANGE_JOIN_SLACK = 128;

namespace changed_parts {

inline int64_t Area(const FrameRect& r) { return static_cast<int64_t>(r.w) * r.h; }

inline FrameRect Union(const FrameRect& a, const FrameRect& b) {
    const int32_t left = std::min(a.x, b.x);
    const int32_t top = std::min(a.y, b.y);
    const int32_t right = std::max(a.x + a.w, b.x + b.w);
    const int32_t bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

// Converts one cell's pixels into `copy`; returns the box of those that changed (w = 0 when none).
template <typename Convert>
FrameRect ConvertCell(const uint32_t* frame, uint32_t* copy, int32_t rowWords, const FrameRect& cell, Convert convert) {
    int32_t left = cell.x + cell.w;
    int32_t right = -1;
    int32_t top = -1;
    int32_t bottom = -1;
    for (int32_t y = cell.y; y < cell.y + cell.h; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(rowWords);
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = cell.x; x < cell.x + cell.w; ++x) {
            const uint32_t pixel = convert(frame[row + x]);
            if (pixel == copy[row + x]) continue;
            copy[row + x] = pixel;
            if (first < 0) first = x;
            last = x;
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0) top = y;
        bottom = y;
    }
    if (right < 0) return {cell.x, cell.y, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace changed_parts

// Converts the `count` areas' pixels of `frame` into `copy` (both `rowWords` pixels a row) and
// writes the rectangles that changed into `parts`; returns how many. Where more than `capacity`
// rectangles would be needed, the areas themselves are the parts (capacity must be at least count).
template <typename Convert>
int32_t ConvertChangedParts(const uint32_t* frame, uint32_t* copy, int32_t rowWords, const FrameRect* areas,
                            int32_t count, FrameRect* parts, int32_t capacity, Convert convert) {
    using namespace changed_parts;
    int32_t found = 0;
    bool overflow = false;
    const auto add = [&](const FrameRect& part) {
        if (part.w == 0) return;
        if (found < capacity) parts[found++] = part;
        else overflow = true;
    };
    for (int32_t a = 0; a < count; ++a) {
        const FrameRect& area = areas[a];
        for (int32_t y = area.y; y < area.y + area.h; y += CHANGE_CELL_ROWS) {
            FrameRect joined{0, 0, 0, 0};
            for (int32_t x = area.x; x < area.x + area.w; x += CHANGE_CELL_PIXELS) {
                const FrameRect cell{x, y, std::min(CHANGE_CELL_PIXELS, area.x + area.w - x),
                                     std::min(CHANGE_CELL_ROWS, area.y + area.h - y)};
                const FrameRect box = ConvertCell(frame, copy, rowWords, cell, convert);
                if (box.w == 0) continue;
                if (joined.w != 0 && Area(Union(joined, box)) <= Area(joined) + Area(box) + CHANGE_JOIN_SLACK) {
                    joined = Union(joined, box);
                } else {
                    add(joined);
                    joined = box;
                }
            }
            add(joined);
        }
    }
    if (!overflow) return found;
    std::copy(areas, areas + count, parts);
    return count;
}
