// The frame scaled into the window's own pixels, for displays where GL would be drawn in software.
#pragma once

#include <SDL.h>

#include <cstdint>

// The display thread calls these. Fit fetches the window's surface and lays the frame out on it:
// the largest size with the frame's aspect, centred, black bars around it. Call it after the
// window changed size or was exposed, and before the first copy. False when there is no surface.
bool FitFrameToWindow(SDL_Window* window);
// Writes the 800×600 frame into the laid-out area, each window pixel taking the nearest frame pixel.
void CopyFrameToWindow(const uint32_t* frame);
// Sends the window's pixels to the screen.
void ShowWindowPixels(SDL_Window* window);
