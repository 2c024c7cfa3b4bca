// The title screen's fire: rise, reseed, smoothing, and the key that ends it.
#include "platform/key_queue.h"
#include "platform/vga_font.h"
#include "scripted_fixture.h"
#include "show/title.h"

#include <cstring>

namespace {

using TitleTest = ScriptedTest;

constexpr int32_t W = 800;
constexpr int32_t H = 600;
constexpr double TOP_DRAW = 0.9999999;   // reseed +20
constexpr double LEVEL_DRAW = 0.494;     // reseed +0

// A key that the title's poll finds after exactly `frames` frames.
void KeyAfterFrames(int frames) { ScriptKey(frames / SCRIPTED_REFRESH_HZ - 1e-6, "k"); }

uint32_t HeatColour(int32_t heat) { return static_cast<uint32_t>(heat) * 0x20001u; }

int32_t LitGlyphPixels(const char* text) {
    int32_t lit = 0;
    for (const char* c = text; *c; ++c) {
        for (uint8_t row : VGA_FONT_8X16[static_cast<unsigned char>(*c)]) lit += __builtin_popcount(row);
    }
    return lit;
}

TEST_F(TitleTest, FirstFrameShowsTheTitleAndNoFlame) {
    KeyAfterFrames(1);
    ShowTitleFire();
    EXPECT_EQ(ScriptedRetraces(), 1);
    for (int32_t y = H - 81; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(PixelAt(x, y), 0u) << x << "," << y;
    }
    int32_t yellow = 0;
    for (int32_t y = 292; y < 308; ++y) {
        for (int32_t x = 330; x < 330 + 13 * 8; ++x) yellow += PixelAt(x, y) == 0x00FFFF00u;
    }
    EXPECT_EQ(yellow, LitGlyphPixels("Korvalen 2009"));
    EXPECT_FALSE(KeyQueued()) << "the title takes the key it ends on";
}

// A source held at 127 shows heat 125 down to 1 on levels 1 to 63; level 64 stays dark.
TEST_F(TitleTest, SourceHeldAtTheCapShowsSixtyThreeLevels) {
    const int frames = 75;   // seven reseeds to reach 127, then more than 63 frames held
    for (int i = 0; i < frames * W; ++i) ScriptRandom({TOP_DRAW});
    KeyAfterFrames(frames);
    ShowTitleFire();
    for (int32_t x = 0; x < W; ++x) {
        ASSERT_EQ(PixelAt(x, H - 1), 0u);
        ASSERT_EQ(PixelAt(x, H - 2), 0x00FA007Du) << x;
        ASSERT_EQ(PixelAt(x, H - 33), HeatColour(125 - 2 * 31)) << x;
        ASSERT_EQ(PixelAt(x, H - 64), 0x00020001u) << x;
        ASSERT_EQ(PixelAt(x, H - 65), 0u) << x;
        ASSERT_EQ(PixelAt(x, H - 81), 0u) << x;
    }
}

TEST_F(TitleTest, SmoothingRoundsQuartersToEven) {
    const struct {
        int32_t sum, smoothed;
    } cases[] = {{2, 0}, {6, 2}, {10, 2}, {-2, 0}, {-6, -2}, {3, 1}, {5, 1}, {-5, -1}, {508, 127}};
    for (const auto& c : cases) EXPECT_EQ(QuarterRoundedToEven(c.sum), c.smoothed) << c.sum;
}

// Source after the first reseed: 0, 20, 20, ..., 20, 0. The smoothing runs in place from the left
// (column 2 sees column 1's new 15) and leaves the edge columns alone; the next frame shows each
// column's source less 2 on row H - 2.
TEST_F(TitleTest, SmoothingRunsInPlaceAndSkipsTheEdgeColumns) {
    ScriptRandom({LEVEL_DRAW});
    for (int32_t i = 1; i < W - 1; ++i) ScriptRandom({TOP_DRAW});
    ScriptRandom({LEVEL_DRAW});
    KeyAfterFrames(2);
    ShowTitleFire();
    EXPECT_EQ(PixelAt(0, H - 2), 0u) << "column 0 keeps its 0";
    EXPECT_EQ(PixelAt(1, H - 2), HeatColour(15 - 2));   // (40 + 0 + 20) / 4
    EXPECT_EQ(PixelAt(2, H - 2), HeatColour(19 - 2));   // (40 + 15 + 20) / 4 = 18.75
    EXPECT_EQ(PixelAt(3, H - 2), HeatColour(20 - 2));   // (40 + 19 + 20) / 4 = 19.75
    EXPECT_EQ(PixelAt(400, H - 2), HeatColour(20 - 2));
    EXPECT_EQ(PixelAt(W - 2, H - 2), HeatColour(15 - 2));
    EXPECT_EQ(PixelAt(W - 1, H - 2), 0u) << "the last column keeps its 0";
}

// Low draws take the source far below 0, with no floor: it takes many frames to show flame again.
TEST_F(TitleTest, SourceHasNoFloor) {
    for (int i = 0; i < 10 * W; ++i) ScriptRandom({0.0});        // -20 each frame: to -200
    for (int i = 0; i < 5 * W; ++i) ScriptRandom({TOP_DRAW});    // +20 each frame: to -100
    KeyAfterFrames(16);
    ShowTitleFire();
    for (int32_t y = H - 81; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(PixelAt(x, y), 0u) << x << "," << y;
    }
}

}  // namespace
