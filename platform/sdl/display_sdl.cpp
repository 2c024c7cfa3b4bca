// The SDL2 display back end: a display thread owns the window and shows the newest complete frame
// on the display's refresh, so presenting never paces the program's own loop.
//
// The main thread brackets its access to the frame with BeginFrameAccess/EndFrameAccess. Each
// refresh the display thread copies a new frame straight into the window's pixels (or the GL
// texture) only while the main thread is outside that bracket, and the main thread waits to enter
// it while a copy is running; the screen therefore never shows a half-drawn frame. Only the parts
// of the frame that changed since the last copy are copied and shown (the frame's record names
// them), the whole frame after the window was exposed, resized or covered by the error box.
// All SDL video work, event pumping and the error box included, happens on the display thread, as
// X11 wants events pumped on the thread that created the window; the main thread only waits, and
// every wait also ends on a close request.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/key_queue.h"
#include "platform/sdl/app_identity.h"
#include "platform/sdl/message_box.h"
#include "platform/sdl/present_path.h"
#include "platform/sdl/window_surface.h"
#include "platform/sdl/x11_session.h"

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
constexpr char UNNAMED_KEY[] = "key";
constexpr int32_t FRAME_PITCH = DISPLAY_WIDTH * 4;
constexpr int FALLBACK_REFRESH_HZ = 60;
constexpr int KEY_TEXT_MAX = 16;
constexpr int FAILURE_TEXT_MAX = 256;
// How long the display thread waits for the main thread to finish the frame it is drawing.
constexpr auto FRAME_PATIENCE = std::chrono::milliseconds(4);
// WaitRetrace returns after this even if the display thread stalls, so the caller's timing
// degrades instead of freezing.
constexpr auto RETRACE_PATIENCE = std::chrono::milliseconds(100);

ScreenMetrics metrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};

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
};

// The key queue is shared as well: the display thread fills it and the main thread drains it,
// both holding `guard`.
std::mutex guard;
std::condition_variable copyDone;     // the display thread finished copying the frame
std::condition_variable frameReady;   // the main thread finished a frame
std::condition_variable refreshed;    // a refresh, or a close request
// Open result, key, close request, title or box done. Apart from refreshed, so that the refreshes
// do not wake the main thread's short sleeps in the show loop.
std::condition_variable answered;
Shared shared;
std::thread displayThread;
bool closeAtExitRegistered = false;
// Main thread only.
void (*closeHandler)() = nullptr;
bool closing = false;

// Owned by the display thread alone; `failure` is read by the main thread only after joining it.
struct Video {
    PresentPath path = PresentPath::WindowSurface;   // chosen before the thread starts
    bool initialised = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;   // the renderer path only
    SDL_Texture* texture = nullptr;
    bool stale = true;   // the window surface needs the frame again: first frame, exposed, resized, box
    FrameRect changes[WINDOW_RECTS_MAX];   // what the last copy took
    int32_t changeCount = 0;
    bool copiedWhole = false;   // the last copy took the whole frame: show all the window's pixels
    bool vsync = false;
    Clock::duration period{};
    Clock::time_point nextTick{};
    char failure[FAILURE_TEXT_MAX] = "";
};

Video video;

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

bool CoversScreen(SDL_Window* window, const SDL_Rect& screen) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return width >= screen.w && height >= screen.h;
}

// A borderless window as large as the screen is full screen by itself; only a window manager
// would keep it from covering everything, and only then is it asked for full screen. SDL waits
// for that answer, in vain where no window manager runs.
SDL_Window* CreateScreenSizedWindow(const SDL_Rect& screen, Uint32 flags) {
    SDL_Window* window = SDL_CreateWindow(NEUTRAL_TITLE, screen.x, screen.y, screen.w, screen.h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | flags);
    if (window != nullptr && WindowManagerAnswers(window)) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return window;
}

SDL_Window* CreateFrameSizedWindow(Uint32 flags) {
    return SDL_CreateWindow(NEUTRAL_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, DISPLAY_WIDTH,
                            DISPLAY_HEIGHT, SDL_WINDOW_HIDDEN | flags);
}

// For the renderer the window is made for OpenGL from the start: SDL would otherwise make the
// window again. The window surface needs a window that never loads GL.
bool OpenWindow() {
    const Uint32 flags = video.path == PresentPath::Renderer ? SDL_WINDOW_OPENGL : 0;
    SDL_Rect screen{0, 0, DISPLAY_WIDTH, DISPLAY_HEIGHT};
    const bool screenKnown = SDL_GetDisplayBounds(0, &screen) == 0;
    if (screenKnown) video.window = CreateScreenSizedWindow(screen, flags);
    if (video.window == nullptr) video.window = CreateFrameSizedWindow(flags);
    if (video.window == nullptr) return Fail(SDL_GetError());
    SetWindowIcon(video.window);
    SDL_ShowWindow(video.window);
    // A window manager gives the new window the keyboard; without one the keyboard may still point
    // at a window that is gone, and no key would arrive.
    if (!WindowManagerAnswers(video.window)) SDL_SetWindowInputFocus(video.window);
    if (screenKnown && CoversScreen(video.window, screen)) SDL_ShowCursor(SDL_DISABLE);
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

// The window surface is SDL's own, in memory shared with the X server where it can be; the hint
// keeps SDL from putting a GL texture between it and the screen, for the error box as well.
bool OpenPresenter() {
    if (video.path == PresentPath::Renderer) return OpenRenderer() && OpenTexture();
    if (!FitFrameToWindow(video.window)) return Fail(SDL_GetError());
    video.stale = true;
    return true;
}

bool StartVideo() {
    NameApplication();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(SDL_GetError());
    video.initialised = true;
    EndProcessOnLostDisplay();
    if (!DriverShowsPictures()) return Fail("no display found; SDL fell back to its video driver ", SDL_GetCurrentVideoDriver());
    if (!OpenWindow() || !OpenPresenter()) return false;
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
    answered.notify_all();
}

void StopVideo() {
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.window = nullptr;
    }
    CloseMessageBox();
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
        std::snprintf(text, KEY_TEXT_MAX, "%s", ESCAPE_KEY_TEXT);
    } else if (printable) {
        std::snprintf(text, KEY_TEXT_MAX, "%c", static_cast<char>(key));
    } else {
        const char* name = SDL_GetKeyName(key);
        std::snprintf(text, KEY_TEXT_MAX, "%s", name[0] != '\0' ? name : UNNAMED_KEY);
    }
}

void QueueKey(SDL_Keycode key) {
    char text[KEY_TEXT_MAX];
    NameKey(key, text);
    {
        std::lock_guard<std::mutex> lock(guard);
        PushKey(text);
    }
    answered.notify_all();
}

void RequestClose() {
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.closeRequested = true;
    }
    answered.notify_all();
    refreshed.notify_all();
}

// The keyboard goes back to the main window, as a window manager would hand it back; without one
// it would go nowhere.
void EndBox() {
    CloseMessageBox();
    video.stale = true;
    SDL_SetWindowInputFocus(video.window);
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.boxesShown = shared.boxesRequested;
    }
    answered.notify_all();
}

// SIGINT and SIGTERM reach the program as SDL_QUIT.
bool IsCloseRequest(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

bool NeedsRepaint(const SDL_Event& event) {
    return event.type == SDL_WINDOWEVENT &&
           (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED);
}

// While the box is up, keys and the box's own window events are the box's.
void PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        bool dismissed = false;
        if (MessageBoxTakes(event, dismissed)) {
            if (dismissed) EndBox();
            continue;
        }
        if (IsCloseRequest(event)) RequestClose();
        if (NeedsRepaint(event)) video.stale = true;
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
    answered.notify_all();
}

void UpdateTextureParts() {
    for (int32_t i = 0; i < video.changeCount; ++i) {
        const FrameRect& r = video.changes[i];
        const SDL_Rect part{r.x, r.y, r.w, r.h};
        SDL_UpdateTexture(video.texture, &part, FramePixels() + static_cast<int64_t>(r.y) * DISPLAY_WIDTH + r.x, FRAME_PITCH);
    }
}

// Runs while the main thread stays out of the frame. The parts that changed are taken in any
// case, so that the next copy starts from this one.
void CopyFrameToScreen() {
    video.changeCount = TakeFrameChanges(video.changes, WINDOW_RECTS_MAX);
    video.copiedWhole = video.path == PresentPath::WindowSurface && video.stale;
    if (video.path == PresentPath::Renderer) {
        UpdateTextureParts();
    } else if (video.copiedWhole) {
        FitFrameToWindow(video.window);
        CopyFrameToWindow(FramePixels());
    } else {
        CopyFrameRectsToWindow(FramePixels(), video.changes, video.changeCount);
    }
}

// Copies the newest complete frame to the screen's side, if there is one the screen does not
// show yet (or the screen lost its picture). False when nothing was copied.
bool TakeNewestFrame() {
    uint64_t frame = 0;
    const bool again = video.path == PresentPath::WindowSurface && video.stale;
    {
        std::unique_lock<std::mutex> lock(guard);
        if (!again && shared.framesTaken == shared.framesCompleted) return false;
        frameReady.wait_for(lock, FRAME_PATIENCE, [] { return !shared.mainHoldsFrame; });
        if (shared.mainHoldsFrame) return false;
        shared.copying = true;
        frame = shared.framesCompleted;
    }
    CopyFrameToScreen();
    {
        std::lock_guard<std::mutex> lock(guard);
        shared.copying = false;
        shared.framesTaken = frame;
    }
    copyDone.notify_all();
    video.stale = false;
    return true;
}

void Present() {
    const bool newFrame = TakeNewestFrame();
    if (video.path == PresentPath::WindowSurface) {
        if (newFrame && video.copiedWhole) ShowWindowPixels(video.window);
        if (newFrame && !video.copiedWhole) ShowWindowRects(video.window, video.changes, video.changeCount);
        return;
    }
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(video.renderer);
    SDL_RenderCopy(video.renderer, video.texture, nullptr, nullptr);
    SDL_RenderPresent(video.renderer);
}

// The box goes up over the newest picture; where no box can be made the text goes to stderr.
void OpenRequestedBox() {
    const char* caption = nullptr;
    const char* text = nullptr;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (MessageBoxOpen() || shared.boxesShown == shared.boxesRequested) return;
        caption = shared.boxCaption;
        text = shared.boxText;
        owned = shared.boxOwned;
    }
    if (OpenMessageBox(owned ? video.window : nullptr, caption, text)) {
        video.stale = true;
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
    EndBox();
}

void CountRefresh() {
    {
        std::lock_guard<std::mutex> lock(guard);
        ++shared.refreshes;
    }
    refreshed.notify_all();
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
        Present();
        CountRefresh();
        OpenRequestedBox();
        WaitForNextTick();
    }
    StopVideo();
}

// ---- main thread ----

// The caller holds `guard`. Facility calls made by the close handler run on as usual.
bool CloseUnhandled() { return shared.closeRequested && !closing; }

void EndIfClosed(bool closed) {
    if (!closed) return;
    closing = true;
    if (closeHandler != nullptr) closeHandler();
    EndProgram(0);
}

constexpr Clock::time_point NO_DEADLINE = Clock::time_point::max();

// Waits on `signal` until `done` holds, the deadline passes or the window is closed; a close
// ends the program here, after the close handler.
template <typename Done>
void WaitOrEndOnClose(std::condition_variable& signal, Clock::time_point deadline, Done done) {
    std::unique_lock<std::mutex> lock(guard);
    auto over = [&done] { return done() || CloseUnhandled(); };
    if (deadline == NO_DEADLINE) {
        signal.wait(lock, over);
    } else {
        signal.wait_until(lock, deadline, over);
    }
    const bool closed = CloseUnhandled();
    lock.unlock();
    EndIfClosed(closed);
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

// Closes the display also when the program returns from main without EndProgram. Should anything
// end the process from the display thread, that thread cannot join itself.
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
    shared.framesTaken = shared.framesCompleted;
    lock.unlock();
    displayThread = std::thread(RunDisplay);
    lock.lock();
    answered.wait(lock, [] { return shared.phase != Phase::Opening; });
    return shared.phase == Phase::Open;
}

bool DisplayIsOpen() {
    std::lock_guard<std::mutex> lock(guard);
    return shared.phase == Phase::Open;
}

}  // namespace

// The path is chosen while this is the only thread: the choice may fork a child process.
bool OpenDisplay() {
    if (DisplayIsOpen()) return true;
    ResetFrame();
    ResetConsoleCursor();
    video.path = ChoosePresentPath();
    if (!StartDisplayThread()) {
        displayThread.join();
        std::fprintf(stderr, "%s%s\n", FAILURE_PREFIX, video.failure);
        return false;
    }
    RegisterCloseAtExit();
    return true;
}

// Waits until the display thread has set the title, so FindDisplayWindow sees it at once.
void SetDisplayTitle(const char* title) {
    std::unique_lock<std::mutex> lock(guard);
    shared.title = title;
    const uint64_t request = ++shared.titlesRequested;
    answered.wait(lock, [request] { return shared.phase != Phase::Open || shared.titlesApplied >= request; });
}

void ShowErrorMessage(WindowHandle owner, const char* caption, const char* text) {
    uint64_t request = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        if (shared.phase != Phase::Open) {
            std::fprintf(stderr, "%s: %s\n", caption, text);
            return;
        }
        shared.boxCaption = caption;
        shared.boxText = text;
        shared.boxOwned = owner != nullptr && owner == shared.window;
        request = ++shared.boxesRequested;
    }
    WaitOrEndOnClose(answered, NO_DEADLINE,
                     [request] { return shared.phase != Phase::Open || shared.boxesShown >= request; });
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
    uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        seen = shared.refreshes;
    }
    WaitOrEndOnClose(refreshed, Clock::now() + RETRACE_PATIENCE, [seen] { return shared.refreshes != seen; });
}

int64_t DisplayRefreshes() {
    std::lock_guard<std::mutex> lock(guard);
    return static_cast<int64_t>(shared.refreshes);
}

std::string PollKey() {
    bool closed = false;
    std::string key;
    {
        std::lock_guard<std::mutex> lock(guard);
        closed = CloseUnhandled();
        key = PopKey();
    }
    EndIfClosed(closed);
    return key;
}

void WaitKey() { WaitOrEndOnClose(answered, NO_DEADLINE, [] { return KeyQueued(); }); }

void SleepMs(int32_t ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    WaitOrEndOnClose(answered, until, [] { return false; });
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
