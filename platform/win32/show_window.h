// The show's Win32 window: made on the program's thread, which also answers its messages (in the
// facility's waits), and a picture scaled to its client area.
//
// display_win32.cpp opens it once, pumps its messages and hands it each frame to show.
#pragma once

#include <windows.h>

#include <cstdint>

// A borderless window covering the primary monitor; where that cannot be made, a framed window
// with an 800×600 client area. False when no window could be made.
bool CreateShowWindow(const char* title);
HWND ShowWindowHandle();

// Dispatches every waiting message of the thread's windows.
void PumpWindowMessages();
// True once the user has asked to close the window (the close button, Alt+F4, End task).
bool WindowCloseRequested();

// Scales the 800×600 frame into the client area, aspect-true with crisp pixels and black bars,
// and puts it on the screen; WM_PAINT shows the same picture again.
void PresentToWindow(const uint32_t* frame);

// The monitor's refresh period in seconds (1/60 where the monitor does not say).
double RefreshPeriodSeconds();
