// What the shared frame-buffer, drawing and key-queue code expects of the active display back end.
#pragma once

#include <cstdint>

// Called by LockFrame when the lock count goes from 0 to 1, before anything touches the frame.
void BeginFrameAccess();
// Called by UnlockFrame when the count returns to 0: the frame is complete and goes to the display.
void EndFrameAccess();

// A rectangle of frame pixels; x, y its top left.
struct FrameRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// The parts of the frame that changed since the last call, as at most `capacity` (at least 1)
// rectangles of frame pixels: the whole frame after ResetFrame, or when more would be needed.
// The display calls it while it copies the frame, outside the frame's lock.
int32_t TakeFrameChanges(FrameRect* rects, int32_t capacity);

// Sets every pixel of the frame buffer to the start colour and resets the lock count. Back ends
// call it when the display opens.
void ResetFrame();

// Draws one line of white-on-black text at the console cursor and moves the cursor down a line.
void DrawConsoleLine(const char* text);
void ResetConsoleCursor();

// The generator behind RandomUnit: 32-bit draws, fixed default state until seeded.
void SeedGenerator(uint32_t seed);
double GeneratorUnit();

// CPUID leaf 1, EDX bit 23 on x86; false where there is no CPUID.
bool HostHasMmx();
