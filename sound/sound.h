// The sound module: the output device, the table of sample slots, loading WAVE samples into slots
// and playing them.
//
// Order of use: SoundSetFormat (optional), SoundInit, any loads and playback calls, SoundShutdown
// at most once. Results are 32-bit: 0 for success, -1 for an empty slot, a file that cannot be
// loaded, a range without an idle buffer or a frequency out of range, otherwise the failing
// platform call's code. Errors are shown to the user in an error box captioned "Sonobox".
#pragma once

#include "platform/display.h"
#include "platform/sound_output.h"

#include <cstdint>
#include <vector>

struct SoundDevice {
    SoundOutputDevice* device;    // owned; null until SoundInit creates it
    SoundBuffer* primaryBuffer;   // owned; null until SoundInit creates it
    WindowHandle ownerWindow;     // owns the error boxes; null until SoundInit
    SoundFormat primaryFormat;    // the output format, which every sample must have
    bool formatSet;
};

// Sample buffers by slot number; an empty slot is null. Starts with slots 0 and 1 and grows only
// in SoundLoad; it owns its buffers until they are released.
struct SoundSlotTable {
    std::vector<SoundBuffer*> slots;
};

const SoundDevice& TheSoundDevice();
const SoundSlotTable& TheSoundSlots();
// Back to the state at program start: no device, no format, two empty slots. Releases nothing.
void SoundReset();

// Shows "Fehler \n\n" + text + "." in the "Sonobox" error box; with fatal 1 the program then ends
// with exit code 1.
void SoundErrorBox(const char* text, int32_t fatal);
// Records the output format (PCM); it reaches the device in SoundInit.
void SoundSetFormat(int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample);
// Opens the device for `window`; 0, or the code of the platform call that failed (after its box).
int32_t SoundInit(WindowHandle window);
// Releases every slot's buffer, the primary buffer and the device. Always 0.
int32_t SoundShutdown();

// Loads a WAVE file of the output format into `target`. 0 when loaded; -1 when the file cannot be
// opened or holds no sample data; otherwise the code of the failed lock. A sample of another
// format, or a buffer that cannot be made, ends the program with exit code 1.
int32_t SoundLoadWave(SoundBuffer*& target, const char* fileName);
// Loads the file into `slot` and copies it, sharing the samples, into the next count - 1 slots.
int32_t SoundLoad(int32_t slot, const char* fileName, int32_t count);

int32_t SoundPlay(int32_t slot);
int32_t SoundPlayLooped(int32_t slot);
int32_t SoundStop(int32_t slot);
int32_t SoundGetPosition(int32_t slot);               // bytes
int32_t SoundSetPosition(int32_t slot, int32_t position);
int32_t SoundGetVolume(int32_t slot);                 // hundredths of a decibel
int32_t SoundSetVolume(int32_t slot, int32_t volume);
int32_t SoundGetPan(int32_t slot);                    // hundredths of a decibel
int32_t SoundSetPan(int32_t slot, int32_t pan);
int32_t SoundGetFrequency(int32_t slot);              // samples per second
int32_t SoundSetFrequency(int32_t slot, int32_t frequency);
// Plays once, from the start, the first idle buffer among slots first .. first + count - 1; -1 when
// a slot on the way is empty or none is idle.
int32_t SoundPlayFirstIdle(int32_t first, int32_t count);
