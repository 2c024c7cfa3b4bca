// The window icon's pixels, written by the build (tools/make_icons.cpp) from a burst of the show.
#pragma once
#include <cstdint>

constexpr int32_t WINDOW_ICON_SIDE = 128;

// 0xAARRGGBB, row by row from the top.
extern const uint32_t WINDOW_ICON_PIXELS[WINDOW_ICON_SIDE * WINDOW_ICON_SIDE];
