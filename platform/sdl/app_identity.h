// How the program names itself to the desktop: the application name SDL hands to the sound server
// and the window list, and the window's icon.
#pragma once
#include <SDL.h>

// Before SDL starts its video or audio subsystem; calling it again does no harm.
void NameApplication();

// Once, right after the window is made.
void SetWindowIcon(SDL_Window* window);
