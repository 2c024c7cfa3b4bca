// The SDL2 display back end: a display thread owns the window and shows the newest complete frame
// on the display's refresh, so presenting never paces the program's own loop.
//
// The main thread brackets its access to the frame with BeginFrameAccess/EndFrameAccess. Each
// refresh the display thread copies the frame into its own buffer only while the main thread is
// outside that bracket, and the main thread waits to enter it while a copy is running; the screen
// therefore never shows a half-drawn frame. All SDL video work, event pumping included, happens on
// the display thread, as X11 wants events pumped on the thread that created the window.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/key_queue.h"
#include "platform/sdl/app_identity.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char NEUTRAL_TITLE[] = "fireworks";
constexpr char FAILURE_PREFIX[] = "fireworks: cannot open a display: ";
constexpr char ESCAPE_KEY[] = "\x1b";
constexpr char UNNAMED_KEY[] = "key";
constexpr int32_t FRAME_PITCH = DISPLAY_WIDTH * 4;
constexpr int32_t FRAME_WORDS = DISPLAY_WIDTH * DISPLAY_HEIGHT;
constexpr int FALLBACK_REFRESH_HZ = 60;
constexpr int KEY_SLOTS = 32;
constexpr int KEY_TEXT_MAX = 16;
constexpr int FAILURE_TEXT_MAX = 256;
// How long the display thread waits for the main thread to finish the frame it is drawing.
constexpr auto FRAME_PATIENCE = std::chrono::milliseconds(4);
// WaitRetrace returns after this even if the display thread stalls, so the caller's timing
// degrades instead of freezing.
constexpr auto RETRACE_PATIENCE = std::chrono::milliseconds(100);

ScreenMetrics metrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};

// Key presses on their way from the display thread to the key queue, which only the main thread touches.
struct KeyRing {
    char text[KEY_SLOTS][KEY_TEXT_MAX];
    int head = 0;
    int count = 0;
};

enum class Phase { Closed, Opening, Open, Failed };

// Everything both threads touch, guarded by `guard`.
struct Shared {
    Phase phase = Phase::Closed;
    bool stopRequested = false;
    bool closeRequested = false;
    bool mainHoldsFrame = false;
    bool copying = false;
    uint64_t framesCompleted = 0;
    uint64_t framesTaken = 0;
    uint64_t refreshes = 0;
    uint64_t titlesRequested = 0;
    uint64_t titlesApplied = 0;
    std::string title;
    uint64_t boxesRequested = 0;
    uint64_t boxesShown = 0;
    const char* boxCaption = nullptr;   // the main thread waits while the box is up, so these stay valid
    const char* boxText = nullptr;
    bool boxOwned = false;
    SDL_Window* window = nullptr;
    KeyRing keys;
};

std::mutex guard;
std::condition_variable copyDone;     // the display thread finished copying the frame
std::condition_variable frameReady;   // the main thread finished a frame
std::condition_variable displayTick;  // open result, refresh, key, close request, title or box done
Shared shared;
std::thread displayThread;
bool closeAtExitRegistered = false;
// Main thread only.
void (*closeHandler)() = nullptr;
bool closing = false;

// Owned by the display thread alone; `failure` is read by the main thread only after joining it.
struct Video {
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool vsync = false;
    Clock::duration period{};
    Clock::time_point nextTick{};
    char failure[FAILURE_TEXT_MAX] = "";
};

Video video;
alignas(64) uint32_t shownFrame[FRAME_WORDS];

// ---- display thread: start and stop ----

bool Fail(const char* reason, const char* detail = "") {
    std::snprintf(video.failure, sizeof video.failure, "%s%s", reason, detail);
    return false;
}

// SDL quietly falls back to drivers that show nothing when there is no display.
bool DriverShowsPictures() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && SDL_strcasecmp(asked, driver) == 0;
}

bool IsFullScreen(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// X11 leaves full screen to the window manager; without one the window would keep its first
// size, so it starts out covering the whole screen.
SDL_Window* CreateFullScreenWindow(Uint32 flags) {
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) != 0) return nullptr;
    return SDL_CreateWindow(NEUTRAL_TITLE, screen.x, screen.y, screen.w, screen.h, SDL_WINDOW_FULLSCREEN_DESKTOP | flags);
}

SDL_Window* CreateFrameSizedWindow() {
    return SDL_CreateWindow(NEUTRAL_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            DISPLAY_WIDTH, DISPLAY_HEIGHT, 0);
}

// A window made for OpenGL from the start: a GL renderer would otherwise make the window again,
// and going full screen twice costs a few hundred milliseconds without a window manager.
bool OpenWindow() {
    video.window = CreateFullScreenWindow(SDL_WINDOW_OPENGL);
    if (video.window == nullptr) video.window = CreateFullScreenWindow(0);
    if (video.window == nullptr) video.window = CreateFrameSizedWindow();
    if (video.window == nullptr) return Fail(SDL_GetError());
    SetWindowIcon(video.window);
    if (IsFullScreen(video.window)) SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// SDL also claims vsync when it only imitates it with a millisecond timer (62.5 Hz for a 60 Hz
// display). Only the swap interval of a hardware (GL) renderer waits for the real refresh;
// otherwise the imitation is switched off and the display thread keeps time itself.
bool KeepRealVsync() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(video.renderer, &info) != 0) return false;
    const Uint32 needed = SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_ACCELERATED;
    if ((info.flags & needed) == needed && SDL_GL_GetSwapInterval() != 0) return true;
    SDL_RenderSetVSync(video.renderer, 0);
    return false;
}

bool OpenRenderer() {
    video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (video.renderer == nullptr) video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    if (video.renderer == nullptr) return Fail(SDL_GetError());
    video.vsync = KeepRealVsync();
    // Letterboxed to keep the 4:3 aspect on any screen.
    if (SDL_RenderSetLogicalSize(video.renderer, DISPLAY_WIDTH, DISPLAY_HEIGHT) != 0) return Fail(SDL_GetError());
    return true;
}

bool OpenTexture() {
    video.texture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      DISPLAY_WIDTH, DISPLAY_HEIGHT);
    if (video.texture == nullptr) return Fail(SDL_GetError());
    // The frame's alpha byte means nothing: copy the pixels as they are, scaled with crisp edges.
    SDL_SetTextureBlendMode(video.texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(video.texture, SDL_ScaleModeNearest);
    return true;
}

Clock::duration RefreshPeriod() {
    SDL_DisplayMode mode;
    const int index = SDL_GetWindowDisplayIndex(video.window);
    int hz = FALLBACK_REFRESH_HZ;
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) hz = mode.refresh_rate;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / hz;
}

bool StartVideo() {
    NameApplication();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(SDL_GetError());
    video.initialised = true;
    if (!DriverShowsPictures()) return Fail("no display found; SDL fell back to its video driver ", SDL_GetCurrentVideoDriver());
    if (!OpenWindow() || !OpenRenderer() || !OpenTexture()) return false;
    video.period = RefreshPeriod();
    video.nextTick = Clock::now();
    return true;
}

void ReportStart(bool started) {
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.phase = started ? Phase::Open : Phase::Failed;
        shared.window = started ? video.window : nullptr;
    }
    displayTick.notify_all();
}

void StopVideo() {
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.window = nullptr;
    }
    if (video.texture != nullptr) SDL_DestroyTexture(video.texture);
    if (video.renderer != nullptr) SDL_DestroyRenderer(video.renderer);
    if (video.window != nullptr) SDL_DestroyWindow(video.window);
    if (video.initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video.texture = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
    video.initialised = false;
}

// ---- display thread: each refresh ----

void NameKey(SDL_Keycode key, char* text) {
    const bool printable = key >= ' ' && key <= '~';
    if (key == SDLK_ESCAPE) {
        std::snprintf(text, KEY_TEXT_MAX, "%s", ESCAPE_KEY);
    } else if (printable) {
        std::snprintf(text, KEY_TEXT_MAX, "%c", static_cast<char>(key));
    } else {
        const char* name = SDL_GetKeyName(key);
        std::snprintf(text, KEY_TEXT_MAX, "%s", name[0] != '\0' ? name : UNNAMED_KEY);
    }
}

void QueueKey(SDL_Keycode key) {
    {
        std::lock_guard<std::mutex> lock(guard);
        KeyRing& ring = shared.keys;
        if (ring.count == KEY_SLOTS) return;
        NameKey(key, ring.text[(ring.head + ring.count) % KEY_SLOTS]);
        ++ring.count;
    }
    displayTick.notify_all();
}

void RequestClose() {
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.closeRequested = true;
    }
    displayTick.notify_all();
}

bool IsCloseRequest(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

void PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (IsCloseRequest(event)) RequestClose();
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) QueueKey(event.key.keysym.sym);
    }
}

void ApplyTitle() {
    {
        std::lock_guard<std::mutex> lock(guard);
        if (shared.titlesApplied == shared.titlesRequested) return;
        SDL_SetWindowTitle(video.window, shared.title.c_str());
        shared.titlesApplied = shared.titlesRequested;
    }
    displayTick.notify_all();
}

// Copies the newest complete frame, if there is one the screen does not show yet.
bool TakeNewestFrame() {
    uint64_t frame = 0;
    {
        std::unique_lock<std::mutex> lock(guard);
        frameReady.wait_for(lock, FRAME_PATIENCE, [] { return !shared.mainHoldsFrame; });
        if (shared.mainHoldsFrame || shared.framesTaken == shared.framesCompleted) return false;
        shared.copying = true;
        frame = shared.framesCompleted;
    }
    std::memcpy(shownFrame, FramePixels(), sizeof shownFrame);
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.copying = false;
        shared.framesTaken = frame;
    }
    copyDone.notify_all();
    return true;
}

void Present(bool newFrame) {
    if (newFrame) SDL_UpdateTexture(video.texture, nullptr, shownFrame, FRAME_PITCH);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(video.renderer);
    SDL_RenderCopy(video.renderer, video.texture, nullptr, nullptr);
    SDL_RenderPresent(video.renderer);
}

void ShowMessageBox(const char* caption, const char* text, SDL_Window* owner) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, owner) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
}

// The box is modal: the display thread shows nothing else until it is dismissed.
void ShowRequestedBox() {
    const char* caption = nullptr;
    const char* text = nullptr;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (shared.boxesShown == shared.boxesRequested) return;
        caption = shared.boxCaption;
        text = shared.boxText;
        owned = shared.boxOwned;
    }
    Present(TakeNewestFrame());   // the box goes up over the newest picture
    ShowMessageBox(caption, text, owned ? video.window : nullptr);
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.boxesShown = shared.boxesRequested;
    }
    displayTick.notify_all();
}

void CountRefresh() {
    {
        std::lock_guard<std::mutex> lock(guard);
        ++shared.refreshes;
    }
    displayTick.notify_all();
}

// With vsync the present has already waited for the refresh, and the shorter gap only keeps a
// vsync that does not block (EGL offscreen) from spinning; without it, sleep to the next tick.
void WaitForNextTick() {
    const Clock::duration gap = video.vsync ? video.period * 3 / 4 : video.period;
    video.nextTick = std::max(video.nextTick + gap, Clock::now());
    std::this_thread::sleep_until(video.nextTick);
}

bool StopRequested() {
    std::lock_guard<std::mutex> lock(guard);
    return shared.stopRequested;
}

void RunDisplay() {
    const bool started = StartVideo();
    ReportStart(started);
    while (started && !StopRequested()) {
        PumpEvents();
        ApplyTitle();
        Present(TakeNewestFrame());
        CountRefresh();
        ShowRequestedBox();
        WaitForNextTick();
    }
    StopVideo();
}

// ---- main thread ----

// The caller holds `guard`.
void MoveKeysToQueue() {
    KeyRing& ring = shared.keys;
    for (; ring.count > 0; --ring.count) {
        PushKey(ring.text[ring.head]);
        ring.head = (ring.head + 1) % KEY_SLOTS;
    }
}

// The caller holds `guard`. Facility calls made by the close handler run on as usual.
bool CloseUnhandled() { return shared.closeRequested && !closing; }

void EndIfClosed(bool closed) {
    if (!closed) return;
    closing = true;
    if (closeHandler != nullptr) closeHandler();
    EndProgram(0);
}

void StopDisplay() {
    if (!displayThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.stopRequested = true;
    }
    displayThread.join();
    std::lock_guard<std::mutex> lock(guard);
    shared.phase = Phase::Closed;
    shared.stopRequested = false;
}

void CloseDisplay() {
    StopDisplay();
    SDL_Quit();
}

bool OnDisplayThread() { return displayThread.get_id() == std::this_thread::get_id(); }

// Closes the display also when the program returns from main without EndProgram. Xlib ends the
// process from the display thread when the window is destroyed under it; that thread cannot
// join itself, and SDL must not be torn down from inside Xlib's error handler.
void CloseAtExit() {
    if (OnDisplayThread()) {
        displayThread.detach();
    } else {
        CloseDisplay();
    }
}

// Registered after the display is up, so it runs before the exit handlers the graphics
// libraries registered while it opened, which would pull their state from under the display thread.
void RegisterCloseAtExit() {
    if (!closeAtExitRegistered) closeAtExitRegistered = std::atexit(CloseAtExit) == 0;
}

bool StartDisplayThread() {
    std::unique_lock<std::mutex> lock(guard);
    shared.phase = Phase::Opening;
    shared.mainHoldsFrame = false;
    shared.framesTaken = shared.framesCompleted;   // ResetFrame clears the frame while the thread starts
    lock.unlock();
    displayThread = std::thread(RunDisplay);
    lock.lock();
    displayTick.wait(lock, [] { return shared.phase != Phase::Opening; });
    return shared.phase == Phase::Open;
}

bool DisplayIsOpen() {
    std::lock_guard<std::mutex> lock(guard);
    return shared.phase == Phase::Open;
}

}  // namespace

bool OpenDisplay() {
    if (DisplayIsOpen()) return true;
    if (!StartDisplayThread()) {
        displayThread.join();
        std::fprintf(stderr, "%s%s\n", FAILURE_PREFIX, video.failure);
        return false;
    }
    RegisterCloseAtExit();
    ResetFrame();
    ResetConsoleCursor();
    return true;
}

// Waits until the display thread has set the title, so FindDisplayWindow sees it at once.
void SetDisplayTitle(const char* title) {
    std::unique_lock<std::mutex> lock(guard);
    shared.title = title;
    const uint64_t request = ++shared.titlesRequested;
    displayTick.wait(lock, [request] { return shared.phase != Phase::Open || shared.titlesApplied >= request; });
}

void ShowErrorMessage(WindowHandle owner, const char* caption, const char* text) {
    std::unique_lock<std::mutex> lock(guard);
    if (shared.phase != Phase::Open) {
        lock.unlock();
        ShowMessageBox(caption, text, nullptr);
        return;
    }
    shared.boxCaption = caption;
    shared.boxText = text;
    shared.boxOwned = owner != nullptr && owner == shared.window;
    const uint64_t request = ++shared.boxesRequested;
    displayTick.wait(lock, [request] { return shared.phase != Phase::Open || shared.boxesShown >= request; });
}

void SetWindowCloseHandler(void (*handler)()) { closeHandler = handler; }

WindowHandle FindDisplayWindow(const char* title) {
    std::lock_guard<std::mutex> lock(guard);
    if (shared.window == nullptr || std::strcmp(SDL_GetWindowTitle(shared.window), title) != 0) return nullptr;
    return shared.window;
}

const ScreenMetrics& ReadScreenMetrics() {
    metrics = ScreenMetrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};
    return metrics;
}

const ScreenMetrics& Screen() { return metrics; }

void BeginFrameAccess() {
    std::unique_lock<std::mutex> lock(guard);
    copyDone.wait(lock, [] { return !shared.copying; });
    shared.mainHoldsFrame = true;
}

void EndFrameAccess() {
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.mainHoldsFrame = false;
        ++shared.framesCompleted;
        closed = CloseUnhandled();
    }
    frameReady.notify_one();
    EndIfClosed(closed);
}

void WaitRetrace() {
    std::unique_lock<std::mutex> lock(guard);
    const uint64_t seen = shared.refreshes;
    displayTick.wait_for(lock, RETRACE_PATIENCE,
                         [seen] { return shared.refreshes != seen || CloseUnhandled(); });
    const bool closed = CloseUnhandled();
    lock.unlock();
    EndIfClosed(closed);
}

int64_t DisplayRefreshes() {
    std::lock_guard<std::mutex> lock(guard);
    return static_cast<int64_t>(shared.refreshes);
}

std::string PollKey() {
    bool closed = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        MoveKeysToQueue();
        closed = CloseUnhandled();
    }
    EndIfClosed(closed);
    return PopKey();
}

void WaitKey() {
    std::unique_lock<std::mutex> lock(guard);
    displayTick.wait(lock, [] { return KeyQueued() || shared.keys.count > 0 || CloseUnhandled(); });
    MoveKeysToQueue();
    const bool closed = CloseUnhandled();
    lock.unlock();
    EndIfClosed(closed);
}

void SleepMs(int32_t ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    std::unique_lock<std::mutex> lock(guard);
    displayTick.wait_until(lock, until, [] { return CloseUnhandled(); });
    const bool closed = CloseUnhandled();
    lock.unlock();
    EndIfClosed(closed);
}

double ClockSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void SeedRandom(uint32_t seed) { SeedGenerator(seed); }

double RandomUnit() { return GeneratorUnit(); }

bool CpuHasMmx() { return HostHasMmx(); }

void PrintLine(const char* text) { DrawConsoleLine(text); }

void EndProgram(int32_t code) {
    CloseDisplay();
    std::exit(code);
}
