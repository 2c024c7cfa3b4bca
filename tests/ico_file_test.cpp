// The Windows icon file that make_icons writes for the .exe's resources, read back field by field.
#include "tools/ico_file.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G'};

uint32_t Read16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Read32(const Bytes& b, size_t at) { return Read16(b, at) | Read16(b, at + 2) << 16; }

RgbaPicture Square(int32_t side, uint32_t fill) {
    return {side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side, fill)};
}

struct Entry {
    uint32_t width;   // 0 stands for 256
    uint32_t bytes;
    uint32_t offset;
};

Entry EntryAt(const Bytes& ico, int index) {
    const size_t at = 6 + 16 * static_cast<size_t>(index);
    return {ico[at], Read32(ico, at + 8), Read32(ico, at + 12)};
}

TEST(IcoFile, DirectoryListsEveryImageBackToBack) {
    const Bytes ico = EncodeIco({Square(16, 0xFF102030u), Square(48, 0xFF405060u), Square(256, 0xFF708090u)});
    EXPECT_EQ(Read16(ico, 0), 0u);   // reserved
    EXPECT_EQ(Read16(ico, 2), 1u);   // an icon, not a cursor
    ASSERT_EQ(Read16(ico, 4), 3u);
    size_t expectedOffset = 6 + 16 * 3;
    const uint32_t widths[] = {16, 48, 0};
    for (int i = 0; i < 3; ++i) {
        const Entry entry = EntryAt(ico, i);
        EXPECT_EQ(entry.width, widths[i]) << "entry " << i;
        EXPECT_EQ(entry.offset, expectedOffset) << "entry " << i;
        expectedOffset += entry.bytes;
    }
    EXPECT_EQ(expectedOffset, ico.size());
}

TEST(IcoFile, SmallImagesAreBottomUpBitmapsWithATransparencyMask) {
    // Row 0 (top): opaque red, transparent; row 1: opaque green, opaque blue.
    const RgbaPicture picture{2, 2, {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0xFF0000FFu}};
    const Bytes ico = EncodeIco({picture});
    const size_t image = EntryAt(ico, 0).offset;
    EXPECT_EQ(Read32(ico, image), 40u);       // header size
    EXPECT_EQ(Read32(ico, image + 4), 2u);    // width
    EXPECT_EQ(Read32(ico, image + 8), 4u);    // colour and mask rows together
    EXPECT_EQ(Read16(ico, image + 14), 32u);  // bits per pixel
    const size_t pixels = image + 40;
    const uint32_t expected[] = {0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u, 0x00000000u};   // bottom row first
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Read32(ico, pixels + 4 * i), expected[i]) << "pixel " << i;
    const size_t mask = pixels + 16;   // one 32-bit row per picture row, bottom row first
    EXPECT_EQ(Read32(ico, mask), 0u);
    EXPECT_EQ(ico[mask + 4], 0x40u);   // the top row's second pixel is transparent
    EXPECT_EQ(EntryAt(ico, 0).bytes, 40u + 16u + 8u);
}

TEST(IcoFile, LargeImagesAreStoredAsPng) {
    const Bytes ico = EncodeIco({Square(256, 0xFF000000u)});
    const Entry entry = EntryAt(ico, 0);
    ASSERT_GE(ico.size(), entry.offset + sizeof PNG_SIGNATURE);
    EXPECT_EQ(std::memcmp(ico.data() + entry.offset, PNG_SIGNATURE, sizeof PNG_SIGNATURE), 0);
    EXPECT_EQ(entry.bytes, EncodePng(Square(256, 0xFF000000u)).size());
}

}  // namespace
