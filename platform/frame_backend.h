// What the shared frame-buffer, drawing and key-queue code expects of the active display back end.
#pragma once

#include <cstdint>

// Called by LockFrame when the lock count goes from 0 to 1, before anything touches the frame.
void BeginFrameAccess();
// Called by UnlockFrame when the count returns to 0: the frame is complete and goes to the display.
void EndFrameAccess();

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
