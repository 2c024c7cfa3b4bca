// The frame's record as the display reads it: the rectangles of what changed since it last looked.
#include "particles/renderer.h"
#include "platform/frame_backend.h"
#include "platform/frame_record.h"
#include "platform/scripted/sound_output_scripted.h"
#include "scripted_fixture.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

// Field-wise equality and PrintTo let EXPECT_EQ compare and print vectors of FrameRect.
bool operator==(const FrameRect& a, const FrameRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

void PrintTo(const FrameRect& r, std::ostream* out) { *out << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}"; }

namespace {

constexpr int32_t W = DISPLAY_WIDTH;
constexpr int32_t H = DISPLAY_HEIGHT;
constexpr int32_t CAPACITY = 64;

// Offers room for capacity rectangles and shrinks the vector to the count TakeUnshownRects
// returns.
std::vector<FrameRect> Take(FrameRecord& record, int32_t capacity = CAPACITY) {
    std::vector<FrameRect> rects(static_cast<size_t>(capacity));
    rects.resize(static_cast<size_t>(TakeUnshownRects(record, rects.data(), capacity)));
    return rects;
}

// A reset record reports the whole frame on its first take; taking once here uses that up, so
// later takes show only the marks a test adds.
std::unique_ptr<FrameRecord> TakenRecord() {
    auto record = std::make_unique<FrameRecord>();
    ResetRecord(*record, W, H);
    Take(*record);
    return record;
}

TEST(FrameRecordRects, AFreshRecordIsTheWholeFrameOnceThenNothing) {
    auto record = std::make_unique<FrameRecord>();
    ASSERT_TRUE(ResetRecord(*record, W, H));
    EXPECT_EQ(Take(*record), (std::vector<FrameRect>{{0, 0, W, H}}));
    EXPECT_EQ(Take(*record), std::vector<FrameRect>{});
}

struct Area {
    int32_t x0, y0, x1, y1;
};

// Band b holds rows 8b - 7 to 8b (row 0 alone in band 0), a chunk 32 words.
TEST(FrameRecordRects, WritesBecomeTheirChunksJoinedAlongBandsAndDown) {
    // Worked case: pixel (100, 100) lies in band 13, rows 97 to 104, and chunk 3, words 96 to 127,
    // giving {96, 97, 32, 8}; the clipped write keeps rows 0 to 3, bands 0 and 1, joined down into
    // {0, 0, 32, 9}.
    const struct {
        const char* what;
        std::vector<Area> writes;
        std::vector<FrameRect> expected;
    } cases[] = {
        {"one pixel", {{100, 100, 100, 100}}, {{96, 97, 32, 8}}},
        {"a pixel of row 0", {{5, 0, 5, 0}}, {{0, 0, 32, 1}}},
        {"a pixel of row 1", {{5, 1, 5, 1}}, {{0, 1, 32, 8}}},
        {"the bottom right corner: a short band", {{W - 1, H - 1, W - 1, H - 1}}, {{768, 593, 32, 7}}},
        {"across a chunk edge", {{30, 20, 33, 20}}, {{0, 17, 64, 8}}},
        {"two pixels in one band, apart", {{10, 20, 10, 20}, {300, 20, 300, 20}}, {{0, 17, 32, 8}, {288, 17, 32, 8}}},
        {"a column down the frame", {{40, 0, 40, H - 1}}, {{32, 0, 32, H}}},
        {"runs that differ from band to band", {{0, 10, 40, 10}, {0, 20, 10, 20}}, {{0, 9, 64, 8}, {0, 17, 32, 8}}},
        {"clipped at the frame's edges", {{-50, -50, 5, 3}}, {{0, 0, 32, 9}}},
        {"wholly outside", {{W, 0, W + 10, 10}, {0, H, 10, H + 3}}, {}},
    };
    for (const auto& c : cases) {
        auto record = TakenRecord();
        for (const Area& a : c.writes) MarkWritten(*record, a.x0, a.y0, a.x1, a.y1);
        EXPECT_EQ(Take(*record), c.expected) << c.what;
        EXPECT_EQ(Take(*record), std::vector<FrameRect>{}) << c.what << ": taken once";
    }
}

TEST(FrameRecordRects, MoreRectanglesThanRoomGiveTheWholeFrame) {
    auto record = TakenRecord();
    // Pixels at x 0, 64 and 128 sit in chunks 0, 2 and 4, which do not touch, so they make three
    // rectangles, one more than the room for two.
    for (int32_t x = 0; x < 3 * 64; x += 64) MarkWritten(*record, x, 50, x, 50);
    EXPECT_EQ(Take(*record, 2), (std::vector<FrameRect>{{0, 0, W, H}}));
    EXPECT_EQ(Take(*record), std::vector<FrameRect>{});
}

TEST(FrameRecordRects, AWordIsMarkedAsItsPixel) {
    // The first word, the last word of row 0, the first of row 1, an interior word and the last
    // word of the frame.
    for (const int64_t word : {int64_t{0}, int64_t{W - 1}, int64_t{W}, int64_t{123} * W + 456, int64_t{W} * H - 1}) {
        auto byWord = TakenRecord();
        auto byPixel = TakenRecord();
        MarkWrittenWord(*byWord, word);
        const auto x = static_cast<int32_t>(word % W);
        const auto y = static_cast<int32_t>(word / W);
        MarkWritten(*byPixel, x, y, x, y);
        // The chunk flags themselves must match byte for byte, not just the rectangles a later
        // take would give.
        EXPECT_EQ(0, std::memcmp(byWord->chunks, byPixel->chunks, sizeof byWord->chunks)) << "word " << word;
    }
    auto record = TakenRecord();
    // -1 and W * H lie one word before and one word after the frame.
    MarkWrittenWord(*record, -1);
    MarkWrittenWord(*record, int64_t{W} * H);
    EXPECT_EQ(Take(*record), std::vector<FrameRect>{}) << "words outside the frame";
}

// Whatever changed between two hand-offs of a scripted run of the show lies in the rectangles the
// display takes then: the title's fire, the bottom line, the glow pass and the plotted particles.
TEST(FrameRecordRects, EveryChangedPixelOfAScriptedRunIsInTheTakenRectangles) {
    constexpr double RUN_SECONDS = 1.2;   // the title, the bottom line, the title's picture decaying, the greeting
    ScriptedReset();
    ScriptedSoundReset();
    SoundReset();
    ClearParticles();
    // A 0.5 ms cost per hand-off; the check below needs more than 700 hand-offs within the run.
    ScriptedSetPresentCost(0.0005);
    ScriptKey(0.1, "t");
    // shown mirrors what the display last took, starting from FRAME_START_COLOUR before the first
    // hand-off.
    std::vector<uint32_t> shown(static_cast<size_t>(W) * H, FRAME_START_COLOUR);
    std::vector<FrameRect> rects(256);
    std::vector<uint8_t> covered(shown.size(), 0);
    int64_t handOffs = 0;
    int64_t missed = 0;
    int64_t changedPixels = 0;
    int64_t coveredPixels = 0;
    ScriptedOnPresent([&] {
        ++handOffs;
        const int32_t count = TakeFrameChanges(rects.data(), static_cast<int32_t>(rects.size()));
        // Marks every taken rectangle in covered with value; called with 1 before the comparison
        // and 0 after, so each hand-off sees only its own rectangles.
        auto cover = [&](uint8_t value) {
            for (int32_t i = 0; i < count; ++i) {
                const FrameRect& r = rects[i];
                for (int32_t y = r.y; y < r.y + r.h; ++y)
                    std::fill_n(covered.begin() + static_cast<int64_t>(y) * W + r.x, r.w, value);
                // Overlapping rectangles are counted once each here.
                if (value != 0) coveredPixels += static_cast<int64_t>(r.w) * r.h;
            }
        };
        cover(1);
        const uint32_t* frame = FramePixels();
        for (size_t i = 0; i < shown.size(); ++i) {
            if (frame[i] == shown[i]) continue;
            ++changedPixels;
            // A changed pixel outside every taken rectangle counts as a miss.
            missed += covered[i] == 0;
            shown[i] = frame[i];
        }
        cover(0);
        // Throwing ProgramEnded from the present hook ends RunToEnd once 1.2 scripted seconds have
        // passed.
        if (ScriptedClock() >= RUN_SECONDS) throw ProgramEnded{0};
    });
    RunToEnd();
    ScriptedOnPresent(nullptr);
    EXPECT_GT(handOffs, 700);
    EXPECT_GT(changedPixels, 0);
    EXPECT_EQ(missed, 0) << "changed pixels outside the rectangles";
    // On average the rectangles must cover less than a quarter of the frame per hand-off.
    EXPECT_LT(coveredPixels, handOffs * W * H / 4) << "the rectangles cover far more than what changes";
}

}  // namespace
