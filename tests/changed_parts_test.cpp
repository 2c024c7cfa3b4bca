/*
 * Tests ConvertChangedParts against a 100 × 40 frame and its opaque copy, first through a table of
 * hand-set cases and then through random rounds. Each case starts from a fresh pair of pictures
 * that already agree and writes a few pixels into the frame. It then checks two things: the
 * rectangles reported for the given areas, and that the copy now equals the converted frame
 * everywhere inside those areas.
 */
#include "platform/changed_parts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The "edge" area below, 64..99 × 32..39, reaches this frame's last column and last row.
constexpr int32_t W = 100;
constexpr int32_t H = 40;
constexpr uint32_t OPAQUE = 0xFF000000u;

// As a canvas takes a pixel: whatever the frame's alpha byte, opaque.
uint32_t Opaque(uint32_t pixel) { return pixel | OPAQUE; }

struct Pictures {
    // The frame holds alpha 0 and the copy the opaque form of the same colour, so untouched pixels
    // already agree after conversion. A write that differs only in its alpha byte, such as
    // 0x01102030, converts to the same copy pixel and yields no part.
    std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * H, 0x00102030u);
    std::vector<uint32_t> copy = std::vector<uint32_t>(static_cast<size_t>(W) * H, Opaque(0x00102030u));

    // Row-major: pixel (x, y) sits at y × W + x.
    uint32_t& At(std::vector<uint32_t>& pixels, int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * W + x]; }
};

// Parts are listed in the order they were reported, so each expected string also fixes that order.
std::string Describe(const FrameRect* rects, int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        text += "(" + std::to_string(rects[i].x) + "," + std::to_string(rects[i].y) + " " + std::to_string(rects[i].w) +
                "x" + std::to_string(rects[i].h) + ")";
    }
    return text;
}

struct Pixel {
    int32_t x;
    int32_t y;
    uint32_t value;
};

struct PartsCase {
    const char* what;
    std::vector<FrameRect> areas;
    std::vector<Pixel> written;
    // How many parts the call may write; the parts array below holds 8, at least every capacity in
    // the table.
    int32_t capacity;
    std::string expected;
};

}  // namespace

// The areas are what the frame's record says may have changed; the parts, what did.
TEST(ChangedParts, FindsTheRectanglesThatChanged) {
    const FrameRect top{0, 0, 64, 8};
    const FrameRect edge{64, 32, 36, 8};   // the frame's right and bottom edges, cells cut short
    // The expected strings show a part joining pixels across a column boundary of cells (x 30 and
    // 33 give 30,2 4x4) but never across a row boundary (y 7 and 8 stay two parts). When three
    // parts do not fit in a capacity of 2, the areas themselves come back.
    const PartsCase cases[] = {
        {"nothing changed", {top}, {}, 8, ""},
        {"one pixel", {top}, {{5, 3, 1}}, 8, "(5,3 1x1)"},
        {"a change the canvas cannot show", {top}, {{5, 3, 0x01102030u}}, 8, ""},
        {"a row of pixels across two cells", {top}, {{20, 2, 1}, {21, 2, 1}, {40, 2, 1}}, 8, "(20,2 21x1)"},
        {"two close pixels in neighbouring cells", {top}, {{30, 2, 1}, {33, 5, 1}}, 8, "(30,2 4x4)"},
        {"two far corners of the area", {top}, {{0, 0, 1}, {63, 7, 1}}, 8, "(0,0 1x1)(63,7 1x1)"},
        {"two rows of cells", {{0, 0, 32, 16}}, {{1, 7, 1}, {1, 8, 1}}, 8, "(1,7 1x1)(1,8 1x1)"},
        {"the frame's last pixel", {edge}, {{99, 39, 1}, {64, 32, 1}}, 8, "(64,32 1x1)(99,39 1x1)"},
        {"a pixel outside the areas stays unseen", {top}, {{70, 3, 1}}, 8, ""},
        {"more parts than room: the areas", {top, edge}, {{0, 0, 1}, {63, 7, 1}, {99, 39, 1}}, 2,
         "(0,0 64x8)(64,32 36x8)"},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Pictures pictures;
        for (const Pixel& p : c.written) pictures.At(pictures.frame, p.x, p.y) = p.value;
        FrameRect parts[8];
        const int32_t count = ConvertChangedParts(pictures.frame.data(), pictures.copy.data(), W, c.areas.data(),
                                                  static_cast<int32_t>(c.areas.size()), parts, c.capacity, Opaque);
        EXPECT_EQ(Describe(parts, count), c.expected);
        // The copy must match inside every area even when the answer falls back to whole areas.
        for (const FrameRect& area : c.areas) {
            for (int32_t y = area.y; y < area.y + area.h; ++y) {
                for (int32_t x = area.x; x < area.x + area.w; ++x)
                    ASSERT_EQ(pictures.At(pictures.copy, x, y), Opaque(pictures.At(pictures.frame, x, y))) << x << "," << y;
            }
        }
    }
}

// Random changes over the whole frame: the copy ends equal to the converted frame, every changed
// pixel lies in a part, and the parts cover far less than the whole frame.
TEST(ChangedParts, CoversEveryRandomChange) {
    // A fixed seed keeps every round the same from run to run.
    std::mt19937 random(5);
    Pictures pictures;
    const FrameRect whole{0, 0, W, H};
    for (int round = 0; round < 20; ++round) {
        std::vector<uint32_t> before = pictures.copy;
        // Twelve writes of random values, alpha byte included, at random places; two may land on
        // one pixel or repeat its value.
        for (int i = 0; i < 12; ++i) pictures.At(pictures.frame, random() % W, random() % H) = random();
        FrameRect parts[64];
        const int32_t count = ConvertChangedParts(pictures.frame.data(), pictures.copy.data(), W, &whole, 1, parts, 64, Opaque);
        std::vector<bool> covered(static_cast<size_t>(W) * H, false);
        int64_t area = 0;
        for (int32_t i = 0; i < count; ++i) {
            area += static_cast<int64_t>(parts[i].w) * parts[i].h;
            for (int32_t y = parts[i].y; y < parts[i].y + parts[i].h; ++y) {
                for (int32_t x = parts[i].x; x < parts[i].x + parts[i].w; ++x) covered[static_cast<size_t>(y) * W + x] = true;
            }
        }
        // The bound is a quarter of 4000, so under 1000 pixels for the twelve writes of one round.
        EXPECT_LT(area, W * H / 4) << "round " << round;
        for (size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(pictures.copy[i], Opaque(pictures.frame[i])) << "round " << round << ", pixel " << i;
            // Only pixels whose copy actually changed must lie in a part; a write that changed
            // only alpha or repeated the old value needs none.
            if (pictures.copy[i] != before[i]) {
                ASSERT_TRUE(covered[i]) << "round " << round << ", pixel " << i;
            }
        }
    }
}
