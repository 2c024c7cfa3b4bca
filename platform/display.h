// The display and input facility: screen, drawing, keyboard, clock, random source, CPU check, program end.
//
// Everything here is called from the program's one thread. Four back ends implement these functions:
// sdl/display_sdl.cpp for the desktop program, win32/display_win32.cpp for Windows,
// web/display_web.cpp for the browser and scripted/display_scripted.cpp for tests; CMake links
// exactly one.
#pragma once

#include <cstdint>
#include <string>

struct ScreenMetrics {
    int32_t width;   // pixels
    int32_t height;  // pixels
    int32_t depth;   // bits per pixel
    int32_t pitch;   // bytes from one row to the next
};

// An off-screen 32-bit picture; rows are `pitch` bytes apart (width × 4 rounded up to 16).
struct Image {
    int32_t width;
    int32_t height;
    int32_t pitch;
    uint32_t* pixels;
};

// Where DrawTextAt writes: the screen (nullptr) or an image.
using DrawTarget = Image*;
constexpr DrawTarget SCREEN = nullptr;

// Opaque handle of the display window, as found by its title.
using WindowHandle = void*;

constexpr int32_t DISPLAY_WIDTH = 800;
constexpr int32_t DISPLAY_HEIGHT = 600;
constexpr int32_t DISPLAY_DEPTH = 32;
constexpr uint32_t FRAME_START_COLOUR = 0xFF000000u;
constexpr int32_t GLYPH_WIDTH = 8;
constexpr int32_t GLYPH_HEIGHT = 16;

// Opens the 800×600 display (full screen, else a window). On failure it has printed the reason
// on stderr and returns false.
bool OpenDisplay();
void SetDisplayTitle(const char* title);
// The display window whose title is exactly `title`, or nullptr.
WindowHandle FindDisplayWindow(const char* title);
// Fills the facility's metrics record and returns it; Screen() reads it afterwards.
const ScreenMetrics& ReadScreenMetrics();
const ScreenMetrics& Screen();

// Counted, nesting lock. The last unlock hands the frame to the display, which shows it on its
// own refresh and never while the frame is locked. first/last are rows; -1, -1 means all rows.
void LockFrame();
void UnlockFrame(int32_t first, int32_t last);
// Address of pixel (0, 0): fixed for the program's life, 0xFF000000 everywhere at start.
uint32_t* FramePixels();

// Drawing on the screen locks and unlocks by itself when called outside a lock. All clip per pixel.
void DrawTextAt(DrawTarget target, float x, float y, const char* text, uint32_t colour);
void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void PlotPixel(int32_t x, int32_t y, uint32_t colour);

// Returns at the display's next refresh.
void WaitRetrace();
// How many times the display has refreshed since it opened.
int64_t DisplayRefreshes();

// Image filled with `colour`; nullptr when it cannot be made. ReleaseImage frees it.
Image* NewImage(int32_t width, int32_t height, uint32_t colour);
void ReleaseImage(Image* image);

// Takes the next key press from the queue: "" when none, "\x1b" for Esc, other non-empty text otherwise.
std::string PollKey();
// Waits until a key press is queued and leaves it there.
void WaitKey();

void SleepMs(int32_t ms);
double ClockSeconds();

// Uniform in [0, 1) with 32-bit resolution; a fixed default state until the first seed.
void SeedRandom(uint32_t seed);
double RandomUnit();

bool CpuHasMmx();

// A modal error message with `caption` over the display, owned by `owner` (may be null); returns
// once the user has dismissed it. Where no box can be shown the text goes to stderr instead.
void ShowErrorMessage(WindowHandle owner, const char* caption, const char* text);

// Called on the program's thread when the user closes the window, before the program ends with
// exit code 0. Null for none.
void SetWindowCloseHandler(void (*handler)());

// Prints at the text cursor (top left at first use), white on black; the cursor moves one line down.
void PrintLine(const char* text);

// Restores the desktop, closes the window and ends the process with `code`.
[[noreturn]] void EndProgram(int32_t code);
