// The browser display back end: the frame on the page's canvas, keys from the page, the page's clock.
//
// The program keeps its blocking loops, and runs in one of two ways. Where the page is
// cross-origin isolated it runs in a Web Worker and really blocks: each wait (a sleep, a retrace,
// a key, an error box) waits on memory it shares with the page (worker_library.js). Elsewhere it
// runs on the page's thread, and the build's ASYNCIFY lets each wait unwind the WebAssembly stack,
// return to the browser and resume where it left off once the page's timer, animation frame, key
// or dialog answers (web_library.js). Either way the page shows the newest complete frame on each
// animation frame.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/key_queue.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

extern "C" {
// Implemented in web_library.js and worker_library.js. The functions marked "waits" block the
// worker, or return to the browser while they wait on the page's thread.
void web_open_display(int32_t width, int32_t height);
void web_set_title(const char* title);
int32_t web_title_is(const char* title);
void web_frame_access(int32_t held);
void web_frame_complete();
int32_t web_take_key(char* text, int32_t capacity);   // the key's length; -1 when none is waiting
double web_refreshes();
double web_clock_ms();                                // performance.now() less the time spent hidden
int32_t web_has_simd();
void web_sleep_ms(int32_t ms);                        // waits
void web_wait_retrace();                              // waits
void web_wait_key();                                  // waits
void web_show_box(const char* caption, const char* text);   // waits
void web_end_program(int32_t code);                   // waits for ever
}

namespace {

constexpr int32_t FRAME_PITCH = DISPLAY_WIDTH * 4;
constexpr int32_t KEY_TEXT_MAX = 16;
constexpr double MS_PER_SECOND = 1000.0;
constexpr uint32_t OPAQUE = 0xFF000000u;
constexpr uint32_t GREEN = 0x0000FF00u;
constexpr uint32_t BYTE = 0xFFu;

ScreenMetrics metrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};
bool displayOpen = false;
// The page has one display; its handle only has to be non-null and stable.
char pageWindow = 0;
// The frame as the canvas takes it: R, G, B, A bytes.
alignas(16) uint32_t canvasPixels[DISPLAY_WIDTH * DISPLAY_HEIGHT];
// The parts of the frame the last WebConvertFrameChanges converted.
constexpr int32_t CHANGE_RECTS_MAX = 256;
FrameRect changeRects[CHANGE_RECTS_MAX];

inline uint32_t CanvasPixel(uint32_t p) { return OPAQUE | (p & GREEN) | ((p >> 16) & BYTE) | ((p & BYTE) << 16); }

void MoveKeysToQueue() {
    char text[KEY_TEXT_MAX];
    while (web_take_key(text, KEY_TEXT_MAX) >= 0) PushKey(text);
}

}  // namespace

// Called by the page on the animation frame that shows a new frame. The frame's 0xAARRGGBB words
// have a meaningless alpha byte; here red and blue swap places and alpha becomes opaque, in one
// pass the compiler turns into SIMD.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* WebCanvasPixels() {
    const uint32_t* frame = FramePixels();
    for (int32_t i = 0; i < DISPLAY_WIDTH * DISPLAY_HEIGHT; ++i) canvasPixels[i] = CanvasPixel(frame[i]);
    return canvasPixels;
}

// The program's worker (program_worker.js) hands the page only what changed: the parts of the frame
// that changed since the last call, converted into canvas bytes at their places; their rectangles
// at WebFrameChangeRects(). The whole frame the first time.

extern "C" EMSCRIPTEN_KEEPALIVE int32_t WebConvertFrameChanges() {
    const uint32_t* frame = FramePixels();
    const int32_t count = TakeFrameChanges(changeRects, CHANGE_RECTS_MAX);
    for (int32_t r = 0; r < count; ++r) {
        const FrameRect& rect = changeRects[r];
        for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
            const int32_t row = y * DISPLAY_WIDTH;
            for (int32_t i = row + rect.x; i < row + rect.x + rect.w; ++i) canvasPixels[i] = CanvasPixel(frame[i]);
        }
    }
    return count;
}

extern "C" EMSCRIPTEN_KEEPALIVE const FrameRect* WebFrameChangeRects() { return changeRects; }

extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* WebCanvasAddress() { return canvasPixels; }

bool OpenDisplay() {
    if (displayOpen) return true;
    ResetFrame();
    ResetConsoleCursor();
    web_open_display(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    displayOpen = true;
    return true;
}

void SetDisplayTitle(const char* title) { web_set_title(title); }

WindowHandle FindDisplayWindow(const char* title) {
    return displayOpen && web_title_is(title) ? &pageWindow : nullptr;
}

const ScreenMetrics& ReadScreenMetrics() {
    metrics = ScreenMetrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};
    return metrics;
}

const ScreenMetrics& Screen() { return metrics; }

void BeginFrameAccess() { web_frame_access(1); }

void EndFrameAccess() {
    web_frame_access(0);
    web_frame_complete();
}

void WaitRetrace() { web_wait_retrace(); }

int64_t DisplayRefreshes() { return static_cast<int64_t>(web_refreshes()); }

std::string PollKey() {
    MoveKeysToQueue();
    return PopKey();
}

void WaitKey() {
    MoveKeysToQueue();
    if (KeyQueued()) return;
    web_wait_key();
    MoveKeysToQueue();
}

void SleepMs(int32_t ms) { web_sleep_ms(std::max(ms, 0)); }

// The page's performance.now() (monotonic; 100 µs steps without cross-origin isolation) less the
// time the page spent hidden, when the show pauses.
double ClockSeconds() { return web_clock_ms() / MS_PER_SECOND; }

void SeedRandom(uint32_t seed) { SeedGenerator(seed); }

double RandomUnit() { return GeneratorUnit(); }

// The glow pass's packed integer arithmetic runs as WebAssembly SIMD here: the page answers
// whether it can run that, which is what the question stands for on a desktop processor.
bool CpuHasMmx() { return web_has_simd() != 0; }

void ShowErrorMessage(WindowHandle, const char* caption, const char* text) { web_show_box(caption, text); }

// A page has no window to close: leaving it ends everything at once, with nothing left to tidy.
void SetWindowCloseHandler(void (*)()) {}

void PrintLine(const char* text) { DrawConsoleLine(text); }

void EndProgram(int32_t code) {
    web_end_program(code);
    __builtin_unreachable();
}
