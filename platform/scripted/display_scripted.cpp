// The scripted display back end for tests: in-memory frame, virtual clock, keys fed by the test.
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/frame_backend.h"
#include "platform/key_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <utility>

namespace {

constexpr uint32_t DEFAULT_GENERATOR_SEED = 5489u;   // std::mt19937's own default state
// One hour of virtual time. Advance throws ScriptExhausted once the clock passes it, so a program
// that never ends stops the test instead of hanging it.
constexpr double DEFAULT_TIME_LIMIT = 3600.0;

// All of the back end's state lives in this one value, so ScriptedReset can put it back to the
// defaults by assigning a freshly constructed one.
struct ScriptState {
    ScreenMetrics metrics{DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_DEPTH, DISPLAY_WIDTH * 4};
    // Kept apart from metrics. ReadScreenMetrics copies it in, so a ScriptedSetDepth shows in
    // Screen only after the next ReadScreenMetrics.
    int32_t depth = DISPLAY_DEPTH;
    bool mmx = true;
    bool displayAvailable = true;
    double clock = 0.0;
    double presentCost = 0.0;
    double timeLimit = DEFAULT_TIME_LIMIT;
    // Sorted by time with ties in call order. QueueDueKeys takes keys from the front.
    std::vector<std::pair<double, std::string>> keys;   // in time order, not yet queued
    std::deque<double> draws;
    std::function<void()> onPresent;
    int64_t presents = 0;
    int64_t retraces = 0;
    int64_t randomDraws = 0;
    std::vector<std::string> printed;
    std::vector<int32_t> sleeps;
    std::string title;
    std::vector<RecordedMessage> messages;
    double closeAt = -1.0;   // no close scripted
    void (*closeHandler)() = nullptr;
};

ScriptState state;

// Queues every key whose time is at or before the clock, in order. Because the list is sorted, it
// stops at the first key still to come and erases the queued ones in one step. A key due exactly
// now is queued.
void QueueDueKeys() {
    auto due = state.keys.begin();
    while (due != state.keys.end() && due->first <= state.clock) {
        PushKey(due->second.c_str());
        ++due;
    }
    state.keys.erase(state.keys.begin(), due);
}

// closeAt is cleared before the handler runs, so a handler that advances the clock does not close
// the window a second time. EndProgram then throws ProgramEnded with code 0.
void CloseWindow() {
    state.closeAt = -1.0;
    if (state.closeHandler) state.closeHandler();
    EndProgram(0);
}

// The order matters. The time limit is checked first, then the close, then the keys. A key
// scripted for the same moment as the close is never queued, because CloseWindow throws first.
void Advance(double seconds) {
    state.clock += seconds;
    if (state.clock > state.timeLimit) throw ScriptExhausted{"the run passed its time limit"};
    if (state.closeAt >= 0.0 && state.clock >= state.closeAt) CloseWindow();
    QueueDueKeys();
}

}  // namespace

void ScriptedReset() {
    state = ScriptState{};
    ClearKeys();
    SeedGenerator(DEFAULT_GENERATOR_SEED);
    ResetFrame();
    ResetConsoleCursor();
}

// upper_bound places the new key after any key with the same time. A time already reached is
// queued at once.
void ScriptKey(double atSeconds, const char* key) {
    auto at = std::upper_bound(state.keys.begin(), state.keys.end(), atSeconds,
                               [](double t, const auto& entry) { return t < entry.first; });
    state.keys.insert(at, {atSeconds, key});
    QueueDueKeys();
}

void ScriptWindowClose(double atSeconds) { state.closeAt = atSeconds; }

void ScriptRandom(std::initializer_list<double> draws) {
    state.draws.insert(state.draws.end(), draws.begin(), draws.end());
}

void ScriptedSetDepth(int32_t depth) { state.depth = depth; }
void ScriptedSetMmx(bool present) { state.mmx = present; }
void ScriptedSetDisplayAvailable(bool available) { state.displayAvailable = available; }
void ScriptedSetPresentCost(double seconds) { state.presentCost = seconds; }
void ScriptedSetTimeLimit(double seconds) { state.timeLimit = seconds; }
void ScriptedOnPresent(std::function<void()> hook) { state.onPresent = std::move(hook); }

double ScriptedClock() { return state.clock; }
int64_t ScriptedPresents() { return state.presents; }
int64_t ScriptedRetraces() { return state.retraces; }
int64_t ScriptedRandomDraws() { return state.randomDraws; }
const std::vector<std::string>& ScriptedPrintedLines() { return state.printed; }
const std::vector<int32_t>& ScriptedSleeps() { return state.sleeps; }
const std::string& ScriptedTitle() { return state.title; }
const std::vector<RecordedMessage>& ScriptedMessages() { return state.messages; }

void ShowErrorMessage(WindowHandle owner, const char* caption, const char* text) {
    state.messages.push_back({owner, caption, text});
}

void SetWindowCloseHandler(void (*handler)()) { state.closeHandler = handler; }

bool OpenDisplay() {
    if (!state.displayAvailable) {
        std::fprintf(stderr, "fireworks: no display available (scripted)\n");
        return false;
    }
    ResetFrame();
    ResetConsoleCursor();
    return true;
}

void SetDisplayTitle(const char* title) { state.title = title; }

// The state's address is the only window handle. An empty title never matches, so nothing is found
// before SetDisplayTitle.
WindowHandle FindDisplayWindow(const char* title) {
    return (!state.title.empty() && state.title == title) ? &state : nullptr;
}

const ScreenMetrics& ReadScreenMetrics() {
    state.metrics.depth = state.depth;
    return state.metrics;
}

const ScreenMetrics& Screen() { return state.metrics; }

void BeginFrameAccess() {}

// The present is counted before the clock advances, so it still counts when Advance throws. In
// that case the hook does not run.
void EndFrameAccess() {
    ++state.presents;
    if (state.presentCost > 0.0) Advance(state.presentCost);
    if (state.onPresent) state.onPresent();
}

// Waits until the next refresh boundary strictly after the clock. At 60 Hz with the clock at 0, it
// waits 1/60 s. With the clock on 1/60, the 1e-9 stops floor from rounding 1 down to 0 and giving
// a zero wait, so the target becomes 2/60.
void WaitRetrace() {
    const double period = 1.0 / SCRIPTED_REFRESH_HZ;
    const double next = (std::floor(state.clock / period + 1e-9) + 1.0) * period;
    ++state.retraces;
    Advance(next - state.clock);
}

int64_t DisplayRefreshes() { return static_cast<int64_t>(std::floor(state.clock * SCRIPTED_REFRESH_HZ + 1e-9)); }

std::string PollKey() { return PopKey(); }

// If the close comes before the next key, or there is no key at all, advancing to the close throws
// ProgramEnded, so the lines after it never run. max keeps a close or key time already passed from
// moving the clock backwards.
void WaitKey() {
    if (KeyQueued()) return;
    if (state.closeAt >= 0.0 && (state.keys.empty() || state.closeAt < state.keys.front().first)) {
        Advance(std::max(0.0, state.closeAt - state.clock));
    }
    if (state.keys.empty()) throw ScriptExhausted{"WaitKey with no key to come"};
    Advance(std::max(0.0, state.keys.front().first - state.clock));
}

void SleepMs(int32_t ms) {
    state.sleeps.push_back(ms);
    Advance(ms / 1000.0);
}

double ClockSeconds() { return state.clock; }

void SeedRandom(uint32_t seed) { SeedGenerator(seed); }

// Counts every draw, whether it came from the script or from the generator.
double RandomUnit() {
    ++state.randomDraws;
    if (state.draws.empty()) return GeneratorUnit();
    const double draw = state.draws.front();
    state.draws.pop_front();
    return draw;
}

bool CpuHasMmx() { return state.mmx; }

void PrintLine(const char* text) {
    state.printed.emplace_back(text);
    DrawConsoleLine(text);
}

void EndProgram(int32_t code) { throw ProgramEnded{code}; }
