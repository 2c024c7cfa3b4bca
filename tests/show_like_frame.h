// A frame like the show's, for the glow pass's tests and benchmark: a settled background, bright
// particles with fading trails, a strip of exact zeros near the bottom holding a few lit cells,
// then a few reference glow passes so that it looks settled.
#pragma once

#include "particles/glow.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

namespace show_like_frame {

constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
constexpr uint32_t SETTLED_BLACK = 0xFC000000u;
constexpr int32_t PARTICLES = 300;
constexpr int32_t CLEARED_BOTTOM_ROWS = 81;   // like the band the title screen clears
constexpr int32_t LIT_CELLS = 12;             // lit cells in that band
constexpr int SETTLING_PASSES = 3;

// A particle's trail dims linearly towards its tail.
inline uint32_t Dimmed(uint32_t colour, int32_t step, int32_t length) {
    uint32_t result = OPAQUE_BLACK;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((colour >> shift & 0xFF) * static_cast<uint32_t>(length - step) / length) << shift;
    return result;
}

}  // namespace show_like_frame

inline void DrawShowLikeFrame(uint32_t* words, int32_t rowWords, int32_t rows, uint32_t seed) {
    using namespace show_like_frame;
    std::mt19937 random(seed);
    const auto at = [&](int32_t row, int32_t word) -> uint32_t& {
        return words[static_cast<std::ptrdiff_t>(row) * rowWords + word];
    };
    std::fill(words, words + static_cast<std::ptrdiff_t>(rows) * rowWords, SETTLED_BLACK);
    for (int i = 0; i < PARTICLES; ++i) {
        const auto x = static_cast<int32_t>(random() % rowWords);
        const auto y = static_cast<int32_t>(random() % rows);
        const int32_t dx = static_cast<int32_t>(random() % 3) - 1;
        const int32_t dy = static_cast<int32_t>(random() % 3) - 1;
        const uint32_t colour = random();
        const int32_t length = 4 + static_cast<int32_t>(random() % 12);
        for (int32_t k = 0; k < length; ++k) {
            const int32_t px = x - k * dx;
            const int32_t py = y - k * dy;
            if (px < 0 || px >= rowWords || py < 0 || py >= rows) break;
            at(py, px) = Dimmed(colour, k, length);
        }
    }
    const int32_t clearedFrom = std::max(0, rows - CLEARED_BOTTOM_ROWS);
    std::fill(&at(clearedFrom, 0), words + static_cast<std::ptrdiff_t>(rows) * rowWords, 0u);
    for (int i = 0; i < LIT_CELLS; ++i) {
        const auto y = clearedFrom + static_cast<int32_t>(random() % (rows - clearedFrom));
        at(y, static_cast<int32_t>(random() % rowWords)) = random() | OPAQUE_BLACK;
    }
    for (int pass = 0; pass < SETTLING_PASSES; ++pass) GlowPassReference(words, rowWords, rows);
}
