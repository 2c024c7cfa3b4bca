// The glow pass: worked examples and the fast pass against the byte-by-byte oracle.
#include "particles/glow.h"
#include "show_frame.h"
#include "show_like_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The show's frame size in words per row and rows; CapturedShowFrame requires the loaded frame to
// match it exactly, and several tests use it as the realistic width.
constexpr int32_t SHOW_WIDTH = 800;
constexpr int32_t SHOW_HEIGHT = 600;
// OpaqueBlackSettlesAndStays expects every rewritten word of an all-OPAQUE_BLACK frame to become
// SETTLED_BLACK after one pass and to stay there after a second, so SETTLED_BLACK is a fixed point
// of the pass.
constexpr uint32_t OPAQUE_BLACK = 0xFF000000u;
constexpr uint32_t SETTLED_BLACK = 0xFC000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

using PassFunction = void (*)(uint32_t*, int32_t, int32_t);

// A row-major grid of 32-bit words that a pass rewrites in place; rowWords is both the row length
// and the stride between rows.
struct Frame {
    int32_t rowWords;
    int32_t rows;
    std::vector<uint32_t> words;

    Frame(int32_t rowWordsIn, int32_t rowsIn, uint32_t fill)
        : rowWords(rowWordsIn), rows(rowsIn), words(static_cast<size_t>(rowWordsIn) * rowsIn, fill) {}
    // Indexes row * rowWords + word, with the product taken in size_t; row must lie in [0, rows)
    // and word in [0, rowWords).
    uint32_t& at(int32_t row, int32_t word) { return words[static_cast<size_t>(row) * rowWords + word]; }
    // Hands the pass the frame's own buffer, so each call works on the previous call's output.
    void Pass(PassFunction pass) { pass(words.data(), rowWords, rows); }
};

// "0x" plus eight hex digits plus the terminator is 11 characters, which fits in 16.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

::testing::AssertionResult SameFrame(const Frame& expected, const Frame& actual) {
    // Counts every differing word but keeps only the first one's index, so a failure reports the
    // total and one concrete mismatch. It walks expected's size, so both frames must have the same
    // dimensions.
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.words.size(); ++i) {
        if (expected.words[i] == actual.words[i]) continue;
        // The post-increment reads 0 only on the first mismatch, so first is set once.
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    // Turns the flat index back into a position, e.g. index 1605 with 800 words per row gives row
    // 2, word 5.
    const auto row = static_cast<int32_t>(first / expected.rowWords);
    const auto word = static_cast<int32_t>(first % expected.rowWords);
    return ::testing::AssertionFailure()
           << differing << " words differ; first at row " << row << " word " << word << ": expected "
           << Hex(expected.words[first]) << ", got " << Hex(actual.words[first]);
}

// Pairs a pass with the label used in test names and failure messages.
struct NamedPass {
    const char* name;
    PassFunction pass;
};

// Lets gtest print the parameter by its name rather than as raw bytes.
void PrintTo(const NamedPass& pass, std::ostream* out) { *out << pass.name; }

// Each example runs once for every pass that AllPasses lists.
class GlowExamples : public ::testing::TestWithParam<NamedPass> {
protected:
    void Pass(Frame& frame) { frame.Pass(GetParam().pass); }
};

// GlowPass and every kernel this processor runs, each held against GlowPassReference.
std::vector<NamedPass> FastPasses() {
    // GlowPass comes first, then however many kernels ListGlowKernels writes into the array, which
    // is sized GLOW_KERNELS_MAX.
    std::vector<NamedPass> passes = {{"Fast", GlowPass}};
    GlowKernel kernels[GLOW_KERNELS_MAX];
    const int32_t count = ListGlowKernels(kernels);
    for (int32_t i = 0; i < count; ++i) passes.push_back({kernels[i].name, kernels[i].pass});
    return passes;
}

std::vector<NamedPass> AllPasses() {
    std::vector<NamedPass> passes = FastPasses();
    // The reference leads the list used by the worked examples, so the oracle itself has to meet
    // them. The comparison tests use only FastPasses, since comparing the reference with itself
    // proves nothing.
    passes.insert(passes.begin(), {"Reference", GlowPassReference});
    return passes;
}

// Pass names become test-name suffixes, so gtest needs them to be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Glow, GlowExamples, ::testing::ValuesIn(AllPasses()),
                         [](const ::testing::TestParamInfo<NamedPass>& info) { return std::string(info.param.name); });

// The region the tests expect a pass to write runs from row 1 through the row just above the
// GLOW_KEPT_BOTTOM_ROWS kept rows, and covers every word but the last. The top row, the kept rows
// and each row's last word must come out unchanged.
bool IsRewritten(const Frame& frame, int32_t row, int32_t word) {
    return row >= 1 && row <= frame.rows - 1 - GLOW_KEPT_BOTTOM_ROWS && word <= frame.rowWords - 2;
}

TEST_P(GlowExamples, OpaqueBlackSettlesAndStays) {
    Frame frame(SHOW_WIDTH, SHOW_HEIGHT, OPAQUE_BLACK);
    Frame expected(SHOW_WIDTH, SHOW_HEIGHT, OPAQUE_BLACK);
    // Only the rewritten region is expected to change; the rest stays OPAQUE_BLACK.
    for (int32_t row = 0; row < frame.rows; ++row)
        for (int32_t word = 0; word < frame.rowWords; ++word)
            if (IsRewritten(frame, row, word)) expected.at(row, word) = SETTLED_BLACK;

    Pass(frame);
    EXPECT_TRUE(SameFrame(expected, frame)) << "after one pass";
    Pass(frame);
    EXPECT_TRUE(SameFrame(expected, frame)) << "after two passes";
}

// On a settled background, a white word at row 300, word 400 is expected to change only its own
// word, one word to its left, two to its right, and the same and the next word of the row above.
// All changed words keep the 0xFC top byte, and everything else stays SETTLED_BLACK.
TEST_P(GlowExamples, WhitePixelSpreadsOnSettledBackground) {
    constexpr int32_t ROW = 300;
    constexpr int32_t WORD = 400;
    Frame frame(SHOW_WIDTH, SHOW_HEIGHT, SETTLED_BLACK);
    frame.at(ROW, WORD) = WHITE;
    Frame expected(SHOW_WIDTH, SHOW_HEIGHT, SETTLED_BLACK);
    expected.at(ROW, WORD - 1) = 0xFC3C3C3C;
    expected.at(ROW, WORD) = 0xFC4C4C4C;
    expected.at(ROW, WORD + 1) = 0xFC101010;
    expected.at(ROW, WORD + 2) = 0xFC040404;
    expected.at(ROW - 1, WORD) = 0xFC3C3C3C;
    expected.at(ROW - 1, WORD + 1) = 0xFC0C0C0C;

    Pass(frame);
    EXPECT_TRUE(SameFrame(expected, frame));
}

// On a zero frame, a lone lit word is expected to fade to 0 within three passes, changing no
// neighbour. Every nonzero byte follows 0xFF, 0x3C, 0x0C, 0, and zero bytes stay 0.
TEST_P(GlowExamples, LonePixelAmongZerosFadesOut) {
    struct Case {
        uint32_t lit;
        uint32_t afterPasses[3];
    };
    const Case cases[] = {
        {WHITE, {0x3C3C3C3C, 0x0C0C0C0C, 0}},
        {OPAQUE_BLACK, {0x3C000000, 0x0C000000, 0}},
    };
    constexpr int32_t ROW = 3;
    constexpr int32_t WORD = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.lit));
        Frame frame(13, 24, 0);
        frame.at(ROW, WORD) = c.lit;
        Frame expected(13, 24, 0);
        // The same frame is passed again each round, so each expected value is the result after
        // that many passes in total.
        for (uint32_t after : c.afterPasses) {
            Pass(frame);
            expected.at(ROW, WORD) = after;
            EXPECT_TRUE(SameFrame(expected, frame));
        }
    }
}

// Word 6 is the last one IsRewritten allows in an 8-word row, and word 0 takes its left neighbour
// from the row above. A zero word must stay 0 at both edges and in the middle, even with white all
// around it.
TEST_P(GlowExamples, ZeroPixelStaysZeroAmongWhite) {
    for (const int32_t word : {0, 3, 6}) {
        SCOPED_TRACE(word);
        Frame frame(8, 24, WHITE);
        frame.at(4, word) = 0;
        Pass(frame);
        EXPECT_EQ(frame.at(4, word), 0u);
    }
}

// The block holds 0x40 in every byte over rows 5 to 14 and words 7 to 16. The expected result
// changes only the block: 0x3C inside it, with lower values in its left and right columns and in
// its bottom row.
TEST_P(GlowExamples, BlockOnZeroBackground) {
    constexpr int32_t SIDE = 10;
    constexpr int32_t TOP = 5;
    constexpr int32_t LEFT = 7;
    Frame frame(SHOW_WIDTH, 40, 0);
    for (int32_t row = TOP; row < TOP + SIDE; ++row)
        for (int32_t word = LEFT; word < LEFT + SIDE; ++word) frame.at(row, word) = 0x40404040;

    Frame expected(SHOW_WIDTH, 40, 0);
    for (int32_t row = TOP; row < TOP + SIDE; ++row) {
        const bool bottom = row == TOP + SIDE - 1;
        for (int32_t word = LEFT + 1; word < LEFT + SIDE - 1; ++word)
            expected.at(row, word) = bottom ? 0x28282828 : 0x3C3C3C3C;
        expected.at(row, LEFT) = bottom ? 0x20202020 : 0x30303030;
        expected.at(row, LEFT + SIDE - 1) = bottom ? 0x18181818 : 0x2C2C2C2C;
    }

    Pass(frame);
    EXPECT_TRUE(SameFrame(expected, frame));
}

// Word 0 of every odd row is 0x01010101 and the last word of the row above it 0xFFFFFFFF:
// 1 + 255 = 256 gives 0x40 per byte. Taking the row's own last word (0), or treating the left
// neighbour as a multiple of 4 (⌊1/4⌋ + ⌊255/4⌋ = 63), gives 0 or 0x3C instead.
TEST_P(GlowExamples, FirstWordTakesLastWordOfRowAbove) {
    constexpr uint32_t FIRST = 0x01010101;
    constexpr uint32_t LAST_ABOVE = 0xFFFFFFFF;
    for (const int32_t rowWords : {2, 5, 8, 13, SHOW_WIDTH}) {
        SCOPED_TRACE(rowWords);
        Frame frame(rowWords, 30, 0);
        // The last row the pass rewrites; odd rows up to it are checked.
        const int32_t lastRow = frame.rows - 1 - GLOW_KEPT_BOTTOM_ROWS;
        // Stepping by two keeps each checked row's own last word at 0, so only the last word of
        // the row above can supply the 0xFF bytes.
        for (int32_t row = 1; row <= lastRow; row += 2) {
            frame.at(row, 0) = FIRST;
            frame.at(row - 1, rowWords - 1) = LAST_ABOVE;
        }
        Pass(frame);
        // Comparing Hex strings makes a failure print both values in hex.
        for (int32_t row = 1; row <= lastRow; row += 2) EXPECT_EQ(Hex(frame.at(row, 0)), Hex(0x40404040)) << row;
    }
}

// Frames built for comparing the fast pass with the oracle.
enum class Fill { FULL_RANGE, MOSTLY_ZERO, EXTREME_BYTES, SHOW_LIKE };

// Picks bytes at the very bottom and very top of the byte range.
uint32_t ExtremeByte(std::mt19937& random) {
    constexpr uint32_t CHOICES[] = {0, 1, 2, 3, 4, 5, 251, 252, 253, 254, 255};
    return CHOICES[random() % (sizeof CHOICES / sizeof CHOICES[0])];
}

// Each frame depends only on its seed, so a failure can be rebuilt. SHOW_LIKE frames are drawn by
// DrawShowLikeFrame instead of word by word.
Frame RandomFrame(int32_t rowWords, int32_t rows, Fill fill, uint32_t seed) {
    std::mt19937 random(seed);
    Frame frame(rowWords, rows, 0);
    if (fill == Fill::SHOW_LIKE) {
        DrawShowLikeFrame(frame.words.data(), rowWords, rows, seed);
        return frame;
    }
    for (uint32_t& word : frame.words) {
        switch (fill) {
            case Fill::FULL_RANGE: word = random(); break;
            // About one word in four gets a random value; a second draw is made only for those
            // words.
            case Fill::MOSTLY_ZERO: word = random() % 4 == 0 ? random() : 0; break;
            case Fill::EXTREME_BYTES:
                // Four independent picks, lowest byte first.
                word = ExtremeByte(random) | ExtremeByte(random) << 8 | ExtremeByte(random) << 16 |
                       ExtremeByte(random) << 24;
                break;
            // Never reached, since SHOW_LIKE returns above; it keeps the switch covering every
            // Fill.
            case Fill::SHOW_LIKE: break;
        }
    }
    return frame;
}

TEST(GlowAgainstReference, RandomFramesOverSeveralPasses) {
    struct Size {
        int32_t rowWords;
        int32_t rows;
    };
    // Widths around the 4-word blocks and row counts around the 4-row batches.
    // Widths around the 4-word blocks and 8-word spans, row counts around the 4-row batches and
    // 8-row pairs of batches (rows - 16 rows are rewritten).
    const Size sizes[] = {{1, 20}, {2, 20}, {3, 17}, {4, 18}, {5, 19}, {6, 20}, {7, 21}, {9, 24}, {10, 28},
                          {13, 22}, {13, 23}, {17, 31}, {18, 33}, {33, 40}, {801, 24}, {801, 25},
                          {SHOW_WIDTH, 16}, {SHOW_WIDTH, 17}, {801, 600}, {SHOW_WIDTH, SHOW_HEIGHT}};
    // Each size is tried with every fill, and each pair gets its own seed.
    const std::pair<const char*, Fill> fills[] = {{"full range", Fill::FULL_RANGE},
                                                  {"mostly zero", Fill::MOSTLY_ZERO},
                                                  {"extreme bytes", Fill::EXTREME_BYTES},
                                                  {"show-like", Fill::SHOW_LIKE}};
    const std::vector<NamedPass> passes = FastPasses();
    constexpr int PASSES = 3;
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        for (const auto& [fillName, fill] : fills) {
            // Every fast pass starts from the same frame, so all of them are checked against one
            // reference run.
            const Frame start = RandomFrame(size.rowWords, size.rows, fill, seed++);
            for (const NamedPass& pass : passes) {
                SCOPED_TRACE(std::string(pass.name) + " on " + std::to_string(size.rowWords) + "x" +
                             std::to_string(size.rows) + ", " + fillName);
                Frame expected = start;
                Frame actual = start;
                // Both frames go through three passes in step and are compared after each one.
                // ASSERT ends the test at the first divergence, so the message names the earliest
                // pass that differs.
                for (int i = 0; i < PASSES; ++i) {
                    expected.Pass(GlowPassReference);
                    actual.Pass(pass.pass);
                    ASSERT_TRUE(SameFrame(expected, actual)) << "after pass " << i + 1;
                }
            }
        }
    }
}

// One lit pixel on a frame of 0 at a time, at every place where a block, a span, a batch or a row
// begins or ends: the fast paths skip 0 pixels in bulk, but a lit pixel's neighbours change.
TEST(GlowAgainstReference, LonePixelsAtRowAndWordEdges) {
    struct Size {
        int32_t rowWords;
        int32_t rows;
    };
    const Size sizes[] = {{18, 40}, {37, 45}, {SHOW_WIDTH, 41}};
    // A white word, a word with 1 in every byte, and a word with a single nonzero byte.
    constexpr uint32_t VALUES[] = {WHITE, 0x01010101u, 0x00000300u};
    for (const Size& size : sizes) {
        const int32_t lastRow = size.rows - 1 - GLOW_KEPT_BOTTOM_ROWS;
        const int32_t w = size.rowWords;
        // Words near each row's start and end, including the last word, which the pass must leave
        // alone.
        const int32_t words[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, w - 9, w - 8, w - 5, w - 4, w - 3, w - 2, w - 1};
        // Rows run from the top row, which must stay unchanged, through one row past the last
        // rewritten row.
        for (int32_t row = 0; row <= lastRow + 1; ++row) {
            for (const int32_t word : words) {
                for (const uint32_t value : VALUES) {
                    Frame start(w, size.rows, 0);
                    start.at(row, word) = value;
                    Frame expected = start;
                    expected.Pass(GlowPassReference);
                    // Each fast pass gets its own copy of start and is compared with the single
                    // reference result.
                    for (const NamedPass& pass : FastPasses()) {
                        Frame actual = start;
                        actual.Pass(pass.pass);
                        ASSERT_TRUE(SameFrame(expected, actual))
                            << pass.name << " on " << w << "x" << size.rows << ", " << Hex(value) << " at row "
                            << row << " word " << word;
                    }
                }
            }
        }
    }
}

// The frame the pass meets in a real run of the show (captured by bench/capture_show_frame).
TEST(GlowAgainstReference, CapturedShowFrame) {
    const show_frame::Frame shown = show_frame::Load(SHOW_FRAME_FILE);
    ASSERT_EQ(shown.width, SHOW_WIDTH);
    ASSERT_EQ(shown.height, SHOW_HEIGHT);
    const auto zeros = std::count(shown.pixels.begin(), shown.pixels.end(), 0u);
    // An 800×600 frame has 480000 pixels, so this requires more than 384000 of them to be 0; the
    // integer product keeps the limit exact.
    EXPECT_GT(zeros, shown.pixels.size() * 8 / 10) << "a show frame is mostly 0";
    Frame start(SHOW_WIDTH, SHOW_HEIGHT, 0);
    // The loaded pixels replace the words wholesale; the width check above makes the row stride
    // match.
    start.words = shown.pixels;
    for (const NamedPass& pass : FastPasses()) {
        SCOPED_TRACE(pass.name);
        Frame expected = start;
        Frame actual = start;
        for (int i = 0; i < 3; ++i) {
            expected.Pass(GlowPassReference);
            actual.Pass(pass.pass);
            ASSERT_TRUE(SameFrame(expected, actual)) << "after pass " << i + 1;
        }
    }
}

}  // namespace
