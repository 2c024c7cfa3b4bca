// Which way the SDL back end puts frames on the screen: through GL, or straight into the window.
#pragma once

enum class PresentPath {
    WindowSurface,   // the frame is scaled into the window's own memory and sent to the display
    Renderer,        // SDL's accelerated renderer: a GL texture drawn by the graphics hardware
};

// The environment variable that overrides the choice: "gl", "surface", or "probe" to ask the
// graphics driver even where no graphics device is seen.
constexpr char PRESENT_PATH_VARIABLE[] = "FIREWORKS_PRESENT";

// The renderer only where GL is drawn by hardware. GL is never loaded into this process to find
// out: a software GL costs far more than it saves, both in start-up time and in memory, so the
// question goes to a short-lived child process, and only where a graphics device exists at all.
// Call before SDL's video starts, while the calling thread is the process's only thread.
PresentPath ChoosePresentPath();
