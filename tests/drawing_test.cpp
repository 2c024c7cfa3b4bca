// Text placement: where DrawTextAt puts a glyph for fractional and out-of-range positions.
#include "scripted_fixture.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint32_t PAPER = 0;
constexpr uint32_t INK = 0x00FFFF00u;
constexpr char FULL_BLOCK[] = "\xDB";   // every pixel of the 8×16 cell is ink
constexpr int32_t CELL_WIDTH = 8;
constexpr int32_t CELL_HEIGHT = 16;

// Ink pixels on the screen and the furthest column and row holding any; right and bottom stay -1
// when nothing was drawn.
struct InkBounds {
    int32_t count = 0;
    int32_t right = -1;    // last column with ink
    int32_t bottom = -1;   // last row with ink
};

class DrawingTest : public ScriptedTest {
protected:
    // Paints the whole screen with PAPER so that every INK pixel found afterwards comes from the
    // test's own draw.
    void SetUp() override {
        ScriptedTest::SetUp();
        FillBox(0, 0, Screen().width - 1, Screen().height - 1, PAPER);
    }

    // Scans every screen pixel, and only pixels exactly equal to INK count.
    static InkBounds FindInk() {
        InkBounds ink;
        for (int32_t y = 0; y < Screen().height; ++y) {
            for (int32_t x = 0; x < Screen().width; ++x) {
                if (PixelAt(x, y) != INK) continue;
                ++ink.count;
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }
};

// The cell's top-left corner is found from its bottom-right one, so that a cell partly above or
// left of the screen is placed as well.
TEST_F(DrawingTest, FractionalPositionRoundsToNearestTiesToEven) {
    struct Case {
        float x, y;
        int32_t left, top;
    };
    // Ties go to the even integer on both axes: 11.5 gives 12, 10.5 gives 10, -2.5 gives -2 and
    // -1.5 gives -2, while -0.7 and 7.9 round to the nearest, -1 and 8.
    const Case cases[] = {
        {11.5f, 20.0f, 12, 20},   {10.5f, 20.0f, 10, 20},  {12.49f, 20.0f, 12, 20}, {12.51f, 20.0f, 13, 20},
        {-2.5f, 20.0f, -2, 20},   {-1.5f, 20.0f, -2, 20},  {-0.7f, 20.0f, -1, 20},  {100.0f, 20.5f, 100, 20},
        {100.0f, 21.5f, 100, 22}, {100.0f, -2.5f, 100, -2}, {100.0f, 7.9f, 100, 8},  {0.4999f, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << ", y " << c.y);
        FillBox(0, 0, Screen().width - 1, Screen().height - 1, PAPER);
        DrawTextAt(SCREEN, c.x, c.y, FULL_BLOCK, INK);
        const InkBounds ink = FindInk();
        // The left edge comes from the rightmost ink column: for x -2.5 the cell covers columns -2
        // to 5, so ink.right is 5 and 5 - 7 = -2.
        EXPECT_EQ(ink.right - (CELL_WIDTH - 1), c.left);
        EXPECT_EQ(ink.bottom - (CELL_HEIGHT - 1), c.top);
        // Only the left and top edges are clipped here: a cell at left -2 shows 8 + (-2) = 6
        // columns, so every case keeps its cell clear of the right and bottom edges.
        const int32_t visibleWidth = CELL_WIDTH + std::min(c.left, 0);
        const int32_t visibleHeight = CELL_HEIGHT + std::min(c.top, 0);
        EXPECT_EQ(ink.count, visibleWidth * visibleHeight);
    }
}

TEST_F(DrawingTest, ImageTargetRoundsTheSameWay) {
    Image* image = NewImage(32, 32, PAPER);
    ASSERT_NE(image, nullptr);
    DrawTextAt(image, 2.5f, 3.5f, FULL_BLOCK, INK);
    // pitch counts bytes per row, so dividing by 4 gives 32-bit pixels per row, which may be more
    // than width.
    const int32_t stride = image->pitch / 4;
    for (int32_t y = 0; y < image->height; ++y) {
        for (int32_t x = 0; x < image->width; ++x) {
            // 2.5 rounds to 2 and 3.5 to 4, as on the screen, so the cell spans columns 2 to 9 and
            // rows 4 to 19.
            const bool inCell = x >= 2 && x < 2 + CELL_WIDTH && y >= 4 && y < 4 + CELL_HEIGHT;
            ASSERT_EQ(image->pixels[y * stride + x], inCell ? INK : PAPER) << x << "," << y;
        }
    }
    ReleaseImage(image);
}

TEST_F(DrawingTest, PositionOffEveryCanvasDrawsNothing) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    const float NAN_POSITION = std::numeric_limits<float>::quiet_NaN();
    // Besides NaN and the infinities, ±3e9 lies outside the int32_t range; none of them may put
    // ink anywhere on the screen.
    const float positions[][2] = {{NAN_POSITION, 10}, {10, NAN_POSITION}, {INF, 10}, {-INF, 10},
                                  {10, -INF},         {3e9f, 10},         {10, -3e9f}};
    for (const auto& p : positions) {
        SCOPED_TRACE(::testing::Message() << "x " << p[0] << ", y " << p[1]);
        DrawTextAt(SCREEN, p[0], p[1], FULL_BLOCK, INK);
        // The screen is not repainted between cases, so the count stays 0 only if no case so far
        // drew anywhere.
        EXPECT_EQ(FindInk().count, 0);
    }
}

}  // namespace
