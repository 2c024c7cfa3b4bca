// The glow pass through the frame's record against the whole pass of the byte-by-byte reference:
// on every pass of a scripted run of the show, on random frames with writes between the passes,
// and after writes of the drawing functions and the plot at the places the record must notice.
#include "particles/glow.h"
#include "particles/renderer.h"
#include "platform/frame_record.h"
#include "platform/scripted/sound_output_scripted.h"
#include "scripted_fixture.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t W = DISPLAY_WIDTH;
constexpr int32_t H = DISPLAY_HEIGHT;
constexpr int32_t LAST_PASS_ROW = H - 1 - GLOW_KEPT_BOTTOM_ROWS;

struct NamedArea {
    const char* name;
    GlowAreaFunction area;
};

// The reference and every kernel this processor runs, each in its area form.
std::vector<NamedArea> AreaKernels() {
    std::vector<NamedArea> kernels = {{"Reference", GlowAreaReference}};
    GlowKernel listed[GLOW_KERNELS_MAX];
    const int32_t count = ListGlowKernels(listed);
    for (int32_t i = 0; i < count; ++i) kernels.push_back({listed[i].name, listed[i].area});
    return kernels;
}

// Where two frames differ: "" when they are the same.
std::string Difference(const std::vector<uint32_t>& expected, const uint32_t* actual, int32_t rowWords) {
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return "";
    char text[160];
    std::snprintf(text, sizeof text, "%zu words differ; first at row %zu word %zu: expected 0x%08X, got 0x%08X",
                  differing, first / rowWords, first % rowWords, expected[first], actual[first]);
    return text;
}

// The next glow pass from the screen's present state, once whole by the reference and once
// through a copy of the screen's record by `kernel`: "" when both give the same frame.
// The copies are kept from call to call: a run compares thousands of passes.
std::string CompareNextPass(GlowAreaFunction kernel) {
    static std::vector<uint32_t> expected(static_cast<size_t>(W) * H);
    static std::vector<uint32_t> actual(static_cast<size_t>(W) * H);
    static const auto record = std::make_unique<FrameRecord>();
    std::copy(FramePixels(), FramePixels() + W * H, expected.begin());
    std::copy(FramePixels(), FramePixels() + W * H, actual.begin());
    *record = ScreenRecord();
    GlowPassReference(expected.data(), W, H);
    GlowPassRecorded(actual.data(), W, H, *record, kernel);
    return Difference(expected, actual.data(), W);
}

// ---- a scripted run of the show ----

constexpr double TITLE_KEY_AT = 0.1;      // seconds
constexpr double PRESENT_COST = 0.0005;   // seconds per hand-off: about 650 passes per second
constexpr double RUN_SECONDS = 4.0;       // the title's picture decays, the greeting rises, bursts fly
constexpr int32_t RUN_ENDED = -1;

// At every hand-off of a frame, title frames included, the next pass with the record must equal
// the whole reference pass; the run itself renders through the record meanwhile.
TEST(GlowRecordOnTheShow, EveryPassOfAScriptedRunEqualsTheWholePass) {
    ScriptedReset();
    ScriptedSoundReset();
    SoundReset();
    ClearParticles();
    ScriptedSetPresentCost(PRESENT_COST);
    ScriptKey(TITLE_KEY_AT, "t");
    const GlowAreaFunction kernel = AreaKernels().back().area;
    int64_t compared = 0;
    std::string failure;
    ScriptedOnPresent([&] {
        failure = CompareNextPass(kernel);
        ++compared;
        if (!failure.empty() || ScriptedClock() >= RUN_SECONDS) throw ProgramEnded{RUN_ENDED};
    });
    const int32_t code = RunToEnd();
    ScriptedOnPresent(nullptr);
    EXPECT_EQ(code, RUN_ENDED);
    EXPECT_EQ(failure, "") << "after hand-off " << compared << " at " << ScriptedClock() << " s";
    EXPECT_GT(compared, 2000) << "passes compared";
}

// ---- random frames, random writes ----

struct Shape {
    int32_t rowWords;
    int32_t rows;
};

struct RandomRun {
    Shape shape;
    std::vector<uint32_t> frame;
    std::unique_ptr<FrameRecord> record = std::make_unique<FrameRecord>();
    std::mt19937 random;

    uint32_t Colour() { return random() % 3 == 0 ? 0 : random(); }
    int32_t Below(int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); }

    // A few single pixels and one small rectangle, anywhere, each told to the record.
    void Write(std::vector<uint32_t>& shadow) {
        for (int i = 0; i < 6; ++i) {
            const int32_t x = Below(shape.rowWords);
            const int32_t y = Below(shape.rows);
            const uint32_t colour = Colour();
            frame[static_cast<size_t>(y) * shape.rowWords + x] = shadow[static_cast<size_t>(y) * shape.rowWords + x] = colour;
            MarkWritten(*record, x, y, x, y);
        }
        const int32_t x0 = Below(shape.rowWords);
        const int32_t y0 = Below(shape.rows);
        const int32_t x1 = std::min(shape.rowWords - 1, x0 + Below(40));
        const int32_t y1 = std::min(shape.rows - 1, y0 + Below(12));
        const uint32_t colour = Colour();
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x)
                frame[static_cast<size_t>(y) * shape.rowWords + x] = shadow[static_cast<size_t>(y) * shape.rowWords + x] = colour;
        }
        MarkWritten(*record, x0, y0, x1, y1);
    }
};

// Mostly 0 with lit patches, as the show's frames are, so that chunks go dark, settle and wake.
std::vector<uint32_t> PatchyFrame(const Shape& shape, std::mt19937& random) {
    std::vector<uint32_t> frame(static_cast<size_t>(shape.rowWords) * shape.rows, 0);
    for (int patch = 0; patch < 6; ++patch) {
        const int32_t x0 = static_cast<int32_t>(random() % shape.rowWords);
        const int32_t y0 = static_cast<int32_t>(random() % shape.rows);
        const uint32_t colour = random() | 0x01010101u;
        for (int32_t y = y0; y < std::min(shape.rows, y0 + 30); ++y) {
            for (int32_t x = x0; x < std::min(shape.rowWords, x0 + 70); ++x)
                frame[static_cast<size_t>(y) * shape.rowWords + x] = colour;
        }
    }
    return frame;
}

// Writes between passes, sometimes none for a while so that the record's chunks settle; every
// pass through the record must equal the whole reference pass, with each kernel.
TEST(GlowRecordOnRandomFrames, MatchesTheWholePassWithWritesBetweenPasses) {
    // Around the chunk's 8 rows and 32 words, and the show's own shape.
    const Shape shapes[] = {{1, 20}, {2, 17}, {31, 24}, {32, 25}, {33, 40}, {64, 33}, {65, 41}, {97, 57}, {W, H}};
    constexpr int PASSES = 60;
    uint32_t seed = 7;
    for (const NamedArea& kernel : AreaKernels()) {
        for (const Shape& shape : shapes) {
            RandomRun run{shape, {}, std::make_unique<FrameRecord>(), std::mt19937(seed++)};
            run.frame = PatchyFrame(shape, run.random);
            std::vector<uint32_t> expected = run.frame;
            for (int pass = 0; pass < PASSES; ++pass) {
                if (pass % 12 < 3) run.Write(expected);
                GlowPassReference(expected.data(), shape.rowWords, shape.rows);
                GlowPassRecorded(run.frame.data(), shape.rowWords, shape.rows, *run.record, kernel.area);
                const std::string difference = Difference(expected, run.frame.data(), shape.rowWords);
                ASSERT_EQ(difference, "") << kernel.name << " on " << shape.rowWords << "x" << shape.rows
                                          << ", pass " << pass + 1;
            }
        }
    }
}

// What each kernel reports of an area must be what it did there: the record's walk trusts it to
// skip chunks. Areas of a patchy frame, a few passes running, with spans that end in whole blocks
// and in words left over, against what a comparison of the frame before and after shows.
TEST(GlowAreaOutcome, EachKernelReportsWhatItChangedAndLeftLit) {
    const Shape shape{97, 57};
    const GlowArea areas[] = {
        {1, 8, 0, 31}, {9, 16, 32, 63}, {1, 41, 0, 95}, {5, 7, 3, 3}, {17, 24, 64, 95}, {25, 40, 10, 94}, {1, 41, 90, 95},
    };
    constexpr int PASSES = 12;
    for (const NamedArea& kernel : AreaKernels()) {
        std::mt19937 random(11);
        std::vector<uint32_t> frame = PatchyFrame(shape, random);
        for (int pass = 0; pass < PASSES; ++pass) {
            for (const GlowArea& area : areas) {
                const std::vector<uint32_t> before = frame;
                const GlowOutcome outcome = kernel.area(frame.data(), shape.rowWords, area);
                GlowOutcome seen{false, false, false};
                for (int32_t row = area.firstRow; row <= area.lastRow; ++row) {
                    for (int32_t word = area.firstWord; word <= area.lastWord; ++word) {
                        const size_t at = static_cast<size_t>(row) * shape.rowWords + word;
                        const bool changed = frame[at] != before[at];
                        seen.changed |= changed;
                        seen.lastWordChanged |= changed && word == area.lastWord;
                        seen.lit |= frame[at] != 0;
                    }
                }
                const std::string where = std::string(kernel.name) + ", pass " + std::to_string(pass + 1) + ", rows " +
                                          std::to_string(area.firstRow) + ".." + std::to_string(area.lastRow) + ", words " +
                                          std::to_string(area.firstWord) + ".." + std::to_string(area.lastWord);
                ASSERT_EQ(outcome.changed, seen.changed) << where;
                ASSERT_EQ(outcome.lastWordChanged, seen.lastWordChanged) << where;
                ASSERT_EQ(outcome.lit, seen.lit) << where;
            }
        }
    }
}

// ---- writes the record must notice ----

constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr int32_t SETTLING_PASSES = 4;

class GlowRecordWrites : public ScriptedTest {
protected:
    // A frame as the show meets it: lit and settled at the top, 0 below, the record up to date,
    // so that a pass through the record rewrites nothing unless something new was written.
    void SetUp() override {
        ScriptedTest::SetUp();
        FillBox(0, LAST_PASS_ROW - 200, W - 1, H - 1, 0);
        for (int i = 0; i < SETTLING_PASSES; ++i) RenderFrame();
    }
};

struct OutsideWrite {
    const char* what;
    void (*write)();
};

// Each write lands where the frame had settled (or is 0) and changes what the next pass makes of
// some pixel: of the written ones, or of neighbours that read them.
const OutsideWrite OUTSIDE_WRITES[] = {
    {"text over the settled sky", [] { DrawTextAt(SCREEN, 100, 100, "Happy", 0xFFFF00u); }},
    {"text on the 0 part", [] { DrawTextAt(SCREEN, 300, 500, "New Year", 0x808080u); }},
    {"a pixel in a chunk of 0s", [] { PlotPixel(450, 520, WHITE); }},
    {"a pixel at a chunk's left edge", [] { PlotPixel(64, 40, WHITE); }},
    {"a pixel at a chunk's right edge", [] { PlotPixel(95, 40, WHITE); }},
    {"a pixel on a band's first row", [] { PlotPixel(200, 1 + 8 * 10, WHITE); }},
    {"a pixel on a band's last row", [] { PlotPixel(200, 8 * 10, WHITE); }},
    {"0 over a lit pixel", [] { PlotPixel(200, 60, 0); }},
    // The pass leaves that 0 as it is, yet the chunk to the right reads it as a left neighbour.
    {"0 over a lit pixel at a chunk's right edge, on a band's first row", [] { PlotPixel(95, 1 + 8 * 7, 0); }},
    {"the last word of a row feeds word 0 below", [] { PlotPixel(W - 1, 50, WHITE); }},
    {"the last word of row 0 feeds row 1", [] { PlotPixel(W - 1, 0, WHITE); }},
    {"row 0 above the pass", [] { FillBox(0, 0, W - 1, 0, WHITE); }},
    {"the first kept bottom row feeds the last row of the pass", [] { FillBox(0, LAST_PASS_ROW + 1, W - 1, LAST_PASS_ROW + 1, WHITE); }},
    {"the kept bottom rows alone", [] { FillBox(0, LAST_PASS_ROW + 2, W - 1, H - 1, WHITE); }},
    {"the bottom line's text", [] { DrawTextAt(SCREEN, 10, H - 16, "Wish you", 0xFFFF00u); }},
    {"word 0 of a row", [] { PlotPixel(0, 300, WHITE); }},
    {"a box's outline", [] { DrawBox(5, 5, W - 5, H - 5, 0x101010u); }},
    {"a box clipped at the frame's edges", [] { FillBox(-10, -10, 10, H + 10, WHITE); }},
    {"a printed line", [] { PrintLine("Error: no Sound available!"); }},
    {"a star plotted into a chunk of 0s",
     [] {
         Particles().slots[3] = Particle{450.5f, 530.5f, 0, 0, 10, WHITE, KIND_STAR};
         RenderFrame();
         Particles().slots[3].life = 0;
     }},
    {"a spark plotted at a chunk's corner",
     [] {
         Particles().slots[9] = Particle{64.2f, 81.7f, 0, 0, 10, 0x12345678u, KIND_SPARK};
         RenderFrame();
         Particles().slots[9].life = 0;
     }},
};

TEST_F(GlowRecordWrites, TheNextPassesEqualTheWholePass) {
    const std::vector<NamedArea> kernels = AreaKernels();
    std::vector<uint32_t> settled(FramePixels(), FramePixels() + W * H);
    auto settledRecord = std::make_unique<FrameRecord>(ScreenRecord());
    for (const NamedArea& kernel : kernels) {
        ASSERT_EQ(CompareNextPass(kernel.area), "") << kernel.name << " on the settled frame";
    }
    for (const OutsideWrite& write : OUTSIDE_WRITES) {
        std::copy(settled.begin(), settled.end(), FramePixels());
        ScreenRecord() = *settledRecord;
        const std::vector<uint32_t> before(FramePixels(), FramePixels() + W * H);
        write.write();
        ASSERT_NE(Difference(before, FramePixels(), W), "") << write.what << " wrote nothing";
        for (const NamedArea& kernel : kernels) {
            EXPECT_EQ(CompareNextPass(kernel.area), "") << write.what << ", " << kernel.name;
        }
        // Two more passes of the show: the changes spread through chunks the record must follow.
        RenderFrame();
        RenderFrame();
        for (const NamedArea& kernel : kernels) {
            EXPECT_EQ(CompareNextPass(kernel.area), "") << write.what << ", " << kernel.name << ", two passes later";
        }
    }
}

// The premise of the cases above: on the settled frame the record leaves most chunks alone.
TEST_F(GlowRecordWrites, ASettledFrameLeavesMostChunksAlone) {
    const FrameRecord& record = ScreenRecord();
    int32_t due = 0;
    int32_t lit = 0;
    for (int32_t band = BandOfRow(1); band <= BandOfRow(LAST_PASS_ROW); ++band) {
        for (int32_t column = 0; column < record.columns; ++column) {
            const uint8_t flags = record.chunks[band][column];
            lit += (flags & CHUNK_LIT) != 0;
            due += (flags & CHUNK_LIT) != 0 && (flags & CHUNK_STALE) != 0;
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_LT(due, lit / 4) << "lit chunks still to rewrite after " << SETTLING_PASSES << " passes";
}

}  // namespace
