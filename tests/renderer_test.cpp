// The particle plot on top of the glow pass, and the hand-off of the frame.
#include "particles/renderer.h"
#include "scripted_fixture.h"

#include <algorithm>

namespace {

class RendererTest : public ScriptedTest {
protected:
    // Every test starts from a cleared frame, so a pixel that is still 0 after RenderFrame was not
    // plotted.
    void SetUp() override {
        ScriptedTest::SetUp();
        // A frame of 0 pixels: the glow pass leaves them alone, so only the plot shows.
        std::fill(FramePixels(), FramePixels() + 800 * 600, 0u);
    }
};

// A star is drawn at its floored position (10, 20) as a plus sign with no top arm: centre, left,
// right and below.
TEST_F(RendererTest, StarCoversItsPixelAndLeftRightAndBelow) {
    Slot(7) = Particle{10.7f, 20.2f, 0, 0, 100, 0xFF123456u, KIND_STAR};
    const int64_t before = ScriptedPresents();
    RenderFrame();
    EXPECT_EQ(ScriptedPresents(), before + 1) << "one hand-off per frame";
    for (auto [x, y] : {std::pair{10, 20}, {9, 20}, {11, 20}, {10, 21}}) EXPECT_EQ(PixelAt(x, y), 0xFF123456u);
    for (auto [x, y] : {std::pair{10, 19}, {9, 21}, {11, 21}, {12, 20}}) EXPECT_EQ(PixelAt(x, y), 0u);
}

// Only slots with life above 0 are plotted. Positions are floored, so 10.999 lands on pixel 10.
TEST_F(RendererTest, PlotsFlooredPositionsOfLiveSlotsOnly) {
    Slot(0) = Particle{10.999f, 30.999f, 0, 0, 1, 0xFF0000FFu, KIND_SPARK};
    Slot(1) = Particle{50, 50, 0, 0, 0, 0xFF00FF00u, KIND_STAR};
    Slot(2) = Particle{60, 60, 0, 0, -5, 0xFF00FF00u, KIND_SPARK};
    Slot(3) = Particle{70, 70, 0, 0, 10, 0xFFAA0000u, KIND_SHELL};
    RenderFrame();
    EXPECT_EQ(PixelAt(10, 30), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(11, 31), 0u);
    EXPECT_EQ(PixelAt(50, 50), 0u);
    EXPECT_EQ(PixelAt(60, 60), 0u);
    EXPECT_EQ(PixelAt(70, 70), 0xFFAA0000u);
    EXPECT_EQ(PixelAt(71, 70), 0u) << "a shell is one pixel";
}

// Both sparks fall on the same pixel, and the one in the higher slot is expected to overwrite the
// lower.
TEST_F(RendererTest, HigherSlotWinsAndGlowRunsBeforeThePlot) {
    Slot(4) = Particle{100, 100, 0, 0, 10, 0xFF111111u, KIND_SPARK};
    Slot(500) = Particle{100, 100, 0, 0, 10, 0xFF222222u, KIND_SPARK};
    RenderFrame();
    EXPECT_EQ(PixelAt(100, 100), 0xFF222222u);
    Slot(500).life = 0;
    Slot(4).life = 0;
    // With both slots freed, nothing is plotted, so the pixel shows only what the glow pass made
    // of the last frame's 0xFF222222.
    RenderFrame();
    EXPECT_EQ(PixelAt(100, 100), 0x3C080808u) << "the glow pass fades what the plot left";
}

}  // namespace
