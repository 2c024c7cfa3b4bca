// Test controls of the scripted display back end: a virtual clock, scripted keys and random draws,
// and records of what the program printed, slept and how it ended.
//
// Sleeps and retrace waits advance the virtual clock; a scripted key joins the key queue once the
// clock reaches its time. EndProgram throws ProgramEnded so that a test can run the program's entry
// to its end and look at the frame buffer afterwards.
#pragma once

#include "platform/display.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct ProgramEnded {
    int32_t code;
};

// Thrown when the program would wait forever (WaitKey with no key to come) or runs past the time limit.
struct ScriptExhausted {
    std::string what;
};

constexpr double SCRIPTED_REFRESH_HZ = 60.0;

// Everything back to the state of a fresh process: frame 0xFF000000, clock 0, no keys,
// the generator in its default state, nothing recorded, an 800×600×32 display with MMX.
void ScriptedReset();

void ScriptKey(double atSeconds, const char* key);
// The user closes the window once the clock reaches this time.
void ScriptWindowClose(double atSeconds);
// Draws that RandomUnit returns before it goes back to the generator.
void ScriptRandom(std::initializer_list<double> draws);
void ScriptedSetDepth(int32_t depth);
void ScriptedSetMmx(bool present);
void ScriptedSetDisplayAvailable(bool available);
// Virtual time that each hand-off of a frame to the display takes, in seconds.
void ScriptedSetPresentCost(double seconds);
// Virtual time after which the run is stopped with ScriptExhausted.
void ScriptedSetTimeLimit(double seconds);
// Called after every hand-off of a complete frame.
void ScriptedOnPresent(std::function<void()> hook);

double ScriptedClock();
int64_t ScriptedPresents();
int64_t ScriptedRetraces();
int64_t ScriptedRandomDraws();
const std::vector<std::string>& ScriptedPrintedLines();
const std::vector<int32_t>& ScriptedSleeps();
const std::string& ScriptedTitle();

struct RecordedMessage {
    WindowHandle owner;
    std::string caption;
    std::string text;
};
// Error messages shown so far; each counts as dismissed at once.
const std::vector<RecordedMessage>& ScriptedMessages();
