// Pixels, boxes, 8×16 text and off-screen images, drawn into the frame buffer or an image.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/frame_record.h"
#include "platform/vga_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Console pixels carry an alpha byte of 0, so even the black paper differs from the frame's start
// colour 0xFF000000.
constexpr uint32_t CONSOLE_INK = 0x00FFFFFFu;
constexpr uint32_t CONSOLE_PAPER = 0x00000000u;
// Grows by GLYPH_HEIGHT per printed line and never wraps. Once it passes the last row, Put clips
// every pixel of later lines.
int consoleRow = 0;   // top of the next printed line, in pixels

struct Canvas {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    // Taken from pitch / 4, so a row can hold padding words beyond `width`. Indexing must use
    // stride, not width.
    int32_t stride;   // words per row
};

Canvas ScreenCanvas() {
    const ScreenMetrics& m = Screen();
    return {FramePixels(), m.width, m.height, m.pitch / 4};
}

Canvas ImageCanvas(const Image& image) {
    return {image.pixels, image.width, image.height, image.pitch / 4};
}

// Clipping happens here, per pixel, for every drawing on both canvases. The index is formed in 64
// bits.
void Put(const Canvas& c, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    c.pixels[static_cast<int64_t>(y) * c.stride + x] = colour;
}

// Bit 7 of a row byte is the leftmost column: a row byte 0x81 lights columns 0 and 7.
void PutGlyph(const Canvas& c, int32_t left, int32_t top, unsigned char code, uint32_t colour) {
    const uint8_t* rows = VGA_FONT_8X16[code];
    for (int32_t row = 0; row < GLYPH_HEIGHT; ++row) {
        for (int32_t col = 0; col < GLYPH_WIDTH; ++col) {
            if (rows[row] & (0x80u >> col)) Put(c, left + col, top + row, colour);
        }
    }
}

// Each character advances 8 pixels on one line. A newline is drawn as its font glyph, not as a
// line break.
void PutText(const Canvas& c, int32_t left, int32_t top, const char* text, uint32_t colour) {
    for (int32_t i = 0; text[i] != '\0'; ++i) {
        PutGlyph(c, left + i * GLYPH_WIDTH, top, static_cast<unsigned char>(text[i]), colour);
    }
}

void PutFilledBox(const Canvas& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    for (int32_t y = y1; y <= y2; ++y) {
        for (int32_t x = x1; x <= x2; ++x) Put(c, x, y, colour);
    }
}

// Nearest integer, ties to even (11.5 -> 12, -2.5 -> -2: the default rounding mode, which the
// program never changes). A position that is not a number or lies beyond the 32-bit range is off
// every canvas, so nothing is drawn there.
bool RoundToPixel(float position, int32_t* pixel) {
    const double rounded = std::nearbyint(static_cast<double>(position));
    // A NaN fails both comparisons, so the negated test rejects it along with out-of-range values.
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return false;
    *pixel = static_cast<int32_t>(rounded);
    return true;
}

// Every drawing on the screen tells the frame's record where it wrote. Corners beyond the 32-bit
// range are off the frame, so they are held at its ends.
void MarkScreen(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    auto held = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    MarkWritten(ScreenRecord(), held(x1), held(y1), held(x2), held(y2));
}

int32_t TextLength(const char* text) {
    int32_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

}  // namespace

void DrawTextAt(DrawTarget target, float x, float y, const char* text, uint32_t colour) {
    int32_t left = 0;
    int32_t top = 0;
    if (!RoundToPixel(x, &left) || !RoundToPixel(y, &top)) return;
    if (target != SCREEN) {
        PutText(ImageCanvas(*target), left, top, text, colour);
        return;
    }
    LockFrame();
    PutText(ScreenCanvas(), left, top, text, colour);
    // The marked box is the text's full cell, length × 8 by 16 pixels. It includes glyph pixels
    // that Put clipped off the frame.
    MarkScreen(left, top, static_cast<int64_t>(left) + static_cast<int64_t>(TextLength(text)) * GLYPH_WIDTH - 1,
               static_cast<int64_t>(top) + GLYPH_HEIGHT - 1);
    UnlockFrame(-1, -1);
}

void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    LockFrame();
    const Canvas c = ScreenCanvas();
    for (int32_t x = x1; x <= x2; ++x) {
        Put(c, x, y1, colour);
        Put(c, x, y2, colour);
    }
    for (int32_t y = y1; y <= y2; ++y) {
        Put(c, x1, y, colour);
        Put(c, x2, y, colour);
    }
    // The four edges are marked one by one, so the record learns only of the outline and not of
    // the untouched interior.
    MarkScreen(x1, y1, x2, y1);
    MarkScreen(x1, y2, x2, y2);
    MarkScreen(x1, y1, x1, y2);
    MarkScreen(x2, y1, x2, y2);
    UnlockFrame(-1, -1);
}

void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    LockFrame();
    PutFilledBox(ScreenCanvas(), x1, y1, x2, y2, colour);
    MarkScreen(x1, y1, x2, y2);
    UnlockFrame(-1, -1);
}

void PlotPixel(int32_t x, int32_t y, uint32_t colour) {
    LockFrame();
    Put(ScreenCanvas(), x, y, colour);
    MarkWrittenPixel(ScreenRecord(), x, y);
    UnlockFrame(-1, -1);
}

Image* NewImage(int32_t width, int32_t height, uint32_t colour) {
    if (width <= 0 || height <= 0) return nullptr;
    // Rounds width × 4 bytes up to a multiple of 16. For example, width 5 gives 20 bytes, rounded
    // to 32 bytes, so 8 words per row.
    const int32_t pitch = (width * 4 + 15) / 16 * 16;
    const size_t words = static_cast<size_t>(pitch / 4) * height;
    // With nothrow, a failed allocation yields nullptr instead of throwing. Since deleting null
    // does nothing, the block below frees whichever allocation did succeed.
    uint32_t* pixels = new (std::nothrow) uint32_t[words];
    Image* image = new (std::nothrow) Image{width, height, pitch, pixels};
    if (pixels == nullptr || image == nullptr) {
        delete[] pixels;
        delete image;
        return nullptr;
    }
    // `words` counts whole padded rows, so the padding words get `colour` too.
    for (size_t i = 0; i < words; ++i) pixels[i] = colour;
    return image;
}

void ReleaseImage(Image* image) {
    if (image == nullptr) return;
    delete[] image->pixels;
    delete image;
}

void ResetConsoleCursor() { consoleRow = 0; }

void DrawConsoleLine(const char* text) {
    LockFrame();
    const Canvas c = ScreenCanvas();
    // The paper covers only the new text's width. Wider text left on that row by earlier drawing
    // stays visible to the right.
    const int32_t right = TextLength(text) * GLYPH_WIDTH - 1;
    PutFilledBox(c, 0, consoleRow, right, consoleRow + GLYPH_HEIGHT - 1, CONSOLE_PAPER);
    PutText(c, 0, consoleRow, text, CONSOLE_INK);
    MarkScreen(0, consoleRow, right, consoleRow + GLYPH_HEIGHT - 1);
    UnlockFrame(-1, -1);
    // The cursor moves only after the line is drawn and the frame is unlocked.
    consoleRow += GLYPH_HEIGHT;
}
