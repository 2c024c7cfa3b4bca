// What the SDL back end asks of the X server directly, where SDL offers no call for it.
#pragma once

#include <SDL.h>

// From now on a lost connection to the X server ends the process at once: one line on stderr,
// exit code 1. Xlib's own ending runs the exit handlers, which can block for ever on state that
// another thread still holds.
void EndProcessOnLostDisplay();

// True when a window manager runs on the window's X screen (or the window is not on X), so a
// full-screen request gets an answer; SDL waits for that answer in vain otherwise.
bool WindowManagerAnswers(SDL_Window* window);

// Marks a window that is not mapped yet as a dialog box; no effect off X.
void MarkAsDialog(SDL_Window* window);
