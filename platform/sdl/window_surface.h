// The frame scaled into the window's own pixels, for displays where GL would be drawn in software.
#pragma once

#include "platform/frame_backend.h"

#include <SDL.h>

#include <cstdint>

constexpr int32_t WINDOW_RECTS_MAX = 256;   // the most parts of the frame shown at once

// The display thread calls these. Fit fetches the window's surface and lays the frame out on it:
// the largest size with the frame's aspect, centred, black bars around it. Call it after the
// window changed size or was exposed, and before the first copy. False when there is no surface.
bool FitFrameToWindow(SDL_Window* window);
// Writes the 800×600 frame into the laid-out area, each window pixel taking the nearest frame pixel.
void CopyFrameToWindow(const uint32_t* frame);
// The same for the parts `rects` (frame pixels, at most WINDOW_RECTS_MAX) only; where SDL scales
// the frame itself, the whole frame.
void CopyFrameRectsToWindow(const uint32_t* frame, const FrameRect* rects, int32_t count);
// Sends the window's pixels to the screen: all of them, or only where the parts `rects` of the
// frame lie (after CopyFrameRectsToWindow with the same parts).
void ShowWindowPixels(SDL_Window* window);
void ShowWindowRects(SDL_Window* window, const FrameRect* rects, int32_t count);
