// The Win32 display back end: one thread owns the window, draws the frames and answers the window's
// messages in every wait of the facility (sleeps, the retrace wait, key waits, the error box), so
// the window never stops responding.
//
// A finished frame is shown at the next tick of the monitor's refresh period, inside whichever call
// comes first: the frame hand-off itself when the tick is due, or a wait. The show's loop hands
// over far more frames than the monitor shows, and only the newest at each tick is scaled and copied.
// The clock is the performance counter; while the display is open Windows' timer runs at 1 ms,
// so that a 1 ms sleep is not one 15.6 ms tick of the default timer.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/key_queue.h"
#include "platform/win32/show_window.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char NEUTRAL_TITLE[] = "fireworks";
constexpr int32_t FRAME_PITCH = DISPLAY_WIDTH * 4;
constexpr UINT TIMER_PERIOD_MS = 1;
constexpr double NO_DEADLINE = HUGE_VAL;

ScreenMetrics metrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};

struct Display {
    bool open = false;
    bool timerPeriodSet = false;
    bool framePending = false;   // a finished frame the screen does not show yet
    double refreshPeriod = 0;    // seconds
    double nextTick = 0;         // clock reading of the next refresh
    int64_t refreshes = 0;
    void (*closeHandler)() = nullptr;
    bool closing = false;
};

Display display;

double Now() {
    static const double ticksPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / ticksPerSecond;
}

void ShowPendingFrame() {
    if (!display.framePending) return;
    PresentToWindow(FramePixels());
    display.framePending = false;
}

// Counts the refreshes that have passed and shows the newest frame at the latest of them.
void KeepTicking() {
    const double now = Now();
    if (now < display.nextTick) return;
    const auto passed = static_cast<int64_t>((now - display.nextTick) / display.refreshPeriod) + 1;
    display.refreshes += passed;
    display.nextTick += passed * display.refreshPeriod;
    ShowPendingFrame();
}

// The close handler's own facility calls run as usual; the program then ends with exit code 0.
void EndIfClosed() {
    if (!WindowCloseRequested() || display.closing) return;
    display.closing = true;
    if (display.closeHandler != nullptr) display.closeHandler();
    EndProgram(0);
}

void Service() {
    PumpWindowMessages();
    EndIfClosed();
    if (display.open) KeepTicking();
}

// Answers the window's messages until `done` holds or the clock reaches `deadline`; wakes for
// every message, for the deadline, and for each refresh, which counts and may show a frame.
template <typename Done>
void WaitFor(double deadline, Done done) {
    for (;;) {
        Service();
        if (done()) return;
        const double now = Now();
        if (now >= deadline) return;
        const double wake = display.open ? std::min(deadline, display.nextTick) : deadline;
        const double ms = std::ceil((wake - now) * 1000.0);
        const DWORD timeout = wake == NO_DEADLINE ? INFINITE : static_cast<DWORD>(std::clamp(ms, 0.0, 60000.0));
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void ReleaseTimerPeriod() {
    if (!display.timerPeriodSet) return;
    timeEndPeriod(TIMER_PERIOD_MS);
    display.timerPeriodSet = false;
}

}  // namespace

bool OpenDisplay() {
    if (display.open) return true;
    ResetFrame();
    ResetConsoleCursor();
    if (!CreateShowWindow(NEUTRAL_TITLE)) {
        std::fprintf(stderr, "fireworks: cannot open a display: window creation failed (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    display.timerPeriodSet = timeBeginPeriod(TIMER_PERIOD_MS) == TIMERR_NOERROR;
    display.refreshPeriod = RefreshPeriodSeconds();
    display.nextTick = Now() + display.refreshPeriod;
    display.open = true;
    display.framePending = true;   // the start colour, shown at the first refresh
    return true;
}

void SetDisplayTitle(const char* title) {
    if (ShowWindowHandle() != nullptr) SetWindowTextA(ShowWindowHandle(), title);
}

// The lookup the sound device's owner comes from: any top-level window of that exact title.
WindowHandle FindDisplayWindow(const char* title) { return FindWindowA(nullptr, title); }

const ScreenMetrics& ReadScreenMetrics() {
    metrics = ScreenMetrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, FRAME_PITCH};
    return metrics;
}

const ScreenMetrics& Screen() { return metrics; }

// One thread draws and shows the frame, so nothing can show it while it is being drawn.
void BeginFrameAccess() {}

void EndFrameAccess() {
    display.framePending = true;
    Service();
}

void WaitRetrace() {
    if (!display.open) return;
    const int64_t seen = display.refreshes;
    WaitFor(NO_DEADLINE, [seen] { return display.refreshes != seen; });
}

int64_t DisplayRefreshes() { return display.refreshes; }

std::string PollKey() {
    Service();
    return PopKey();
}

void WaitKey() { WaitFor(NO_DEADLINE, [] { return KeyQueued(); }); }

void SleepMs(int32_t ms) { WaitFor(Now() + std::max(ms, 0) / 1000.0, [] { return false; }); }

double ClockSeconds() { return Now(); }

void SeedRandom(uint32_t seed) { SeedGenerator(seed); }

double RandomUnit() { return GeneratorUnit(); }

bool CpuHasMmx() { return HostHasMmx(); }

void PrintLine(const char* text) { DrawConsoleLine(text); }

// The box goes up over the newest picture. MessageBoxA answers the window's messages itself while
// it is up; a close request meanwhile ends the program once the box is gone.
void ShowErrorMessage(WindowHandle owner, const char* caption, const char* text) {
    if (display.open) {
        Service();
        ShowPendingFrame();
    }
    MessageBoxA(static_cast<HWND>(owner), text, caption, MB_ICONERROR | MB_OK);
    // Without a window manager nothing hands the keyboard back to the show's window.
    if (display.open) SetForegroundWindow(ShowWindowHandle());
    EndIfClosed();
}

void SetWindowCloseHandler(void (*handler)()) { display.closeHandler = handler; }

// There is no display mode to restore; the process takes the window with it, which is faster
// than destroying a visible window under wine.
void EndProgram(int32_t code) {
    ReleaseTimerPeriod();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}
