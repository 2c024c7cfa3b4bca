// The title screen: the title over a band of fire along the bottom edge, until a key.
#pragma once

#include <cstdint>

// The window title, the title on this screen and the name the sound device finds the window by.
constexpr char SHOW_TITLE[] = "Korvalen 2009";

// Draws the title once, then one fire frame per display refresh until a key is pressed, which it
// takes from the queue. Its last frame stays on the screen. Called once, right after the display
// is open and its metrics are read.
void ShowTitleFire();

// (sum ÷ 4) rounded to the nearest integer, halves to the even neighbour: the smoothing of the
// fire's source row.
int32_t QuarterRoundedToEven(int32_t sum);
