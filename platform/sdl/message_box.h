// The error box: a small modal window of the display thread's own, drawn with the VGA font.
//
// The display thread opens it, hands it every event while it is up and closes it, so the main
// window keeps pumping events, answering the desktop and showing its picture meanwhile.
#pragma once

#include <SDL.h>

// Opens the box over `owner` (may be null). False when no window could be made.
bool OpenMessageBox(SDL_Window* owner, const char* caption, const char* text);
bool MessageBoxOpen();
// Takes an event while the box is up: keys and the box's own window events are the box's.
// Returns true when the event was the box's; `dismissed` is set when the user closed the box.
bool MessageBoxTakes(const SDL_Event& event, bool& dismissed);
void CloseMessageBox();
