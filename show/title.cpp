// The title screen: the title over a band of fire, one frame per display refresh, until a key.
#include "show/title.h"

#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t FIRE_LEVELS = 81;     // level 0 is the source row, below the screen's last row
constexpr int32_t HEAT_MAX = 127;
constexpr int32_t HEAT_LOSS = 2;        // per level risen
constexpr uint32_t HEAT_TO_COLOUR = 0x20001u;   // red = 2 × heat, blue = heat
constexpr double RESEED_RANGE = 40;
constexpr double RESEED_DROP = 19.76;   // a mean gain of 0.24 per frame
constexpr uint32_t TITLE_COLOUR = 0xFFFF00u;

// heat(i, j) for column i and level j; level j is drawn on row height - 1 - j.
struct HeatField {
    int32_t width;
    std::vector<int32_t> cells;
    int32_t& at(int32_t i, int32_t j) { return cells[static_cast<size_t>(j) * width + i]; }
};

// Each level takes the value the level below held in the last frame, less 2; a cell at 0 or
// above is drawn, a cell below 0 keeps the band's cleared 0.
void RiseAndDraw(HeatField& heat, int32_t height) {
    for (int32_t j = FIRE_LEVELS - 1; j >= 1; --j) {
        for (int32_t i = 0; i < heat.width; ++i) {
            const int32_t value = heat.at(i, j - 1) - HEAT_LOSS;
            heat.at(i, j) = value;
            if (value >= 0) PlotPixel(i, height - 1 - j, static_cast<uint32_t>(value) * HEAT_TO_COLOUR);
        }
    }
}

// One draw per column, in increasing column order; capped at 127 with no floor.
void ReseedSource(HeatField& heat) {
    for (int32_t i = 0; i < heat.width; ++i) {
        const double value = std::nearbyint(heat.at(i, 0) + RandomUnit() * RESEED_RANGE - RESEED_DROP);
        heat.at(i, 0) = static_cast<int32_t>(std::min(value, static_cast<double>(HEAT_MAX)));
    }
}

// In place: each column sees its left neighbour's new value and its right neighbour's old one.
// The edge columns are left alone.
void SmoothSource(HeatField& heat) {
    for (int32_t i = 1; i <= heat.width - 2; ++i) {
        heat.at(i, 0) = QuarterRoundedToEven(2 * heat.at(i, 0) + heat.at(i - 1, 0) + heat.at(i + 1, 0));
    }
}

void DrawFireFrame(HeatField& heat, const ScreenMetrics& screen) {
    LockFrame();
    FillBox(0, screen.height - FIRE_LEVELS, screen.width - 1, screen.height - 1, 0);
    RiseAndDraw(heat, screen.height);
    UnlockFrame(-1, -1);
}

}  // namespace

int32_t QuarterRoundedToEven(int32_t sum) { return static_cast<int32_t>(std::nearbyint(sum / 4.0)); }

void ShowTitleFire() {
    const ScreenMetrics& screen = Screen();
    HeatField heat{screen.width, std::vector<int32_t>(static_cast<size_t>(screen.width) * FIRE_LEVELS, 0)};
    DrawTextAt(SCREEN, static_cast<float>(screen.width / 2 - 70), static_cast<float>(screen.height / 2 - 8),
               SHOW_TITLE, TITLE_COLOUR);
    for (;;) {
        DrawFireFrame(heat, screen);
        ReseedSource(heat);
        SmoothSource(heat);
        WaitRetrace();
        if (!PollKey().empty()) return;
    }
}
