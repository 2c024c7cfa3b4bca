// Test controls of the scripted sound output device: a record of every call made on the device and
// its buffers, failures to inject, and a look into each buffer.
//
// The scripted device behaves like the real one where that is simple: buffer descriptions, formats,
// Lock ranges and setter values are checked alike; Lock gives regions into the buffer's bytes, which
// duplicates share; Play sets the status to SOUND_STATUS_PLAYING (| SOUND_STATUS_LOOPING), Stop
// sets it to 0; setters store values and getters return them. Nothing plays: positions move only
// through SetCurrentPosition. Released buffers and devices stay inspectable until the next reset;
// calls on a released buffer return SOUND_ERROR_INVALID_CALL.
#pragma once

#include "platform/sound_output.h"

#include <cstdint>
#include <vector>

enum class SoundCall {
    CreateDevice,
    SetCooperativeLevel,
    CreateSoundBuffer,
    DuplicateSoundBuffer,
    DeviceRelease,
    SetFormat,
    Lock,
    Unlock,
    Play,
    Stop,
    GetStatus,
    GetCurrentPosition,
    SetCurrentPosition,
    GetVolume,
    SetVolume,
    GetPan,
    SetPan,
    GetFrequency,
    SetFrequency,
    BufferRelease,
};

const char* SoundCallName(SoundCall call);

// One call as made. `buffer` is the id of the buffer called, -1 for the device. `args` holds:
//   SetCooperativeLevel    level
//   CreateSoundBuffer      flags, bufferBytes, id of the new buffer (-1 on failure)
//   DuplicateSoundBuffer   id of the original (-1 when not a scripted buffer), id of the new buffer (-1 on failure)
//   DeviceRelease, BufferRelease    references left
//   SetFormat              samplesPerSec, channels, bitsPerSample
//   Lock                   offset, bytes, flags
//   Unlock                 size1, size2
//   Play                   flags, priority
//   GetStatus              status given
//   GetCurrentPosition     play cursor, write cursor given
//   SetCurrentPosition     position
//   GetVolume, GetPan, GetFrequency    value given
//   SetVolume, SetPan, SetFrequency    value asked for
// Other arguments are 0. Values "given" are what the call wrote out; 0 when it failed.
struct SoundCallRecord {
    SoundCall call;
    int32_t buffer;
    int64_t args[3];
    SoundResult result;
};

// What a scripted buffer holds now. `samples` points at the bytes the buffer shares with its
// duplicates (nullptr for the primary buffer) and stays valid until the next reset.
struct ScriptedBufferState {
    int32_t id;
    uint32_t flags;
    uint32_t bufferBytes;
    bool primary;
    SoundFormat format;   // as created; for the primary buffer, as last set by SetFormat (zero before)
    uint8_t* samples;
    uint32_t status;
    uint32_t position;
    int32_t volume;
    int32_t pan;
    uint32_t frequency;
    uint32_t references;
    int32_t sharesWith;   // id of the buffer whose samples it shares (the first of a chain), -1 for none
};

// Back to a fresh process: no device, no buffers, nothing recorded, nothing to fail, no split locks.
void ScriptedSoundReset();

// Makes the next call of that kind fail with `code`, leaving everything as it was (pointers given
// out are set to nullptr and sizes to 0). Releases cannot fail.
void ScriptedSoundFail(SoundCall call, SoundResult code);
// Makes the nth call of that kind from now fail (1 is the next one). Several failures can wait.
void ScriptedSoundFailNth(SoundCall call, int32_t nth, SoundResult code);
// A Lock that does not wrap gives two regions whenever it covers more than `firstBytes` bytes: the
// first `firstBytes` bytes, then the rest that follows them in the buffer. 0 turns it off.
void ScriptedSoundSplitLocks(uint32_t firstBytes);

const std::vector<SoundCallRecord>& ScriptedSoundCalls();
// How many recorded calls are of that kind.
int32_t ScriptedSoundCallCount(SoundCall call);

// A buffer made by the scripted device, released or not; id -1 and all else 0 for any other pointer.
ScriptedBufferState ScriptedSoundBuffer(const SoundBuffer* buffer);
// Sets the status bits the buffer reads, e.g. SOUND_STATUS_BUFFER_LOST, or 0 for a sound that ended.
void ScriptedSoundSetStatus(SoundBuffer* buffer, uint32_t status);

// Buffers made and not yet released.
int32_t ScriptedSoundLiveBuffers();
// Devices made and not yet released.
int32_t ScriptedSoundLiveDevices();
