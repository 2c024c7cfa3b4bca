// The sound output device and its sample buffers: the platform side of the sound module.
//
// A device makes buffers; a buffer holds 8- or 16-bit PCM samples and plays them, once or looping,
// at its own frequency, volume and pan. Four implementations: sdl/sound_output_sdl.cpp mixes every
// playing buffer into an SDL audio device, win32/sound_output_win32.cpp into a DirectSound stream,
// web/sound_output_web.cpp into the page's AudioWorklet; scripted/sound_output_scripted.cpp records
// calls for tests and can make any call fail. Every call returns SOUND_OK (0) on success and a
// nonzero failure code otherwise. Buffers and devices are reference counted: Release drops one
// reference and frees the object with the last one. All calls come from the program's one thread.
#pragma once

#include "platform/display.h"

#include <cstdint>

using SoundResult = int32_t;

constexpr SoundResult SOUND_OK = 0;
// Failure codes. Negative and never -1, which the sound module keeps for its own answers.
constexpr SoundResult SOUND_ERROR_NO_DEVICE = -2;      // no audio device could be opened
constexpr SoundResult SOUND_ERROR_INVALID_CALL = -3;   // the call does not fit the buffer
constexpr SoundResult SOUND_ERROR_BAD_FORMAT = -4;     // a format the device cannot play
constexpr SoundResult SOUND_ERROR_OUT_OF_MEMORY = -5;

// Buffer description flags.
constexpr uint32_t SOUND_BUFFER_PRIMARY = 0x1;
constexpr uint32_t SOUND_BUFFER_STATIC = 0x2;
constexpr uint32_t SOUND_BUFFER_CTRL_FREQUENCY = 0x20;
constexpr uint32_t SOUND_BUFFER_CTRL_PAN = 0x40;
constexpr uint32_t SOUND_BUFFER_CTRL_VOLUME = 0x80;
constexpr uint32_t SOUND_BUFFER_GLOBAL_FOCUS = 0x8000;

constexpr uint32_t SOUND_COOPERATIVE_PRIORITY = 2;
constexpr uint32_t SOUND_PLAY_LOOPING = 0x1;

// Status bits; 0 means idle.
constexpr uint32_t SOUND_STATUS_PLAYING = 0x1;
constexpr uint32_t SOUND_STATUS_BUFFER_LOST = 0x2;
constexpr uint32_t SOUND_STATUS_LOOPING = 0x4;

constexpr uint16_t SOUND_FORMAT_PCM = 1;
constexpr int32_t SOUND_VOLUME_SILENT = -10000;   // hundredths of a decibel
constexpr int32_t SOUND_VOLUME_FULL = 0;
constexpr int32_t SOUND_PAN_LEFT = -10000;        // hundredths of a decibel
constexpr int32_t SOUND_PAN_RIGHT = 10000;
constexpr uint32_t SOUND_FREQUENCY_MIN = 100;     // samples per second
constexpr uint32_t SOUND_FREQUENCY_MAX = 100000;
constexpr uint32_t SOUND_BUFFER_BYTES_MAX = 64u << 20;   // largest secondary buffer

// A PCM format, laid out as the 18-byte format record of a WAVE file's format chunk.
struct SoundFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// The formats both devices play: PCM, 1 or 2 channels, 8-bit unsigned or 16-bit signed samples,
// SOUND_FREQUENCY_MIN..MAX samples per second, blockAlign bytes per frame of all channels.
inline bool IsPlayableFormat(const SoundFormat& format) {
    const bool pcm = format.formatTag == SOUND_FORMAT_PCM;
    const bool channels = format.channels == 1 || format.channels == 2;
    const bool bits = format.bitsPerSample == 8 || format.bitsPerSample == 16;
    const bool rate = format.samplesPerSec >= SOUND_FREQUENCY_MIN && format.samplesPerSec <= SOUND_FREQUENCY_MAX;
    return pcm && channels && bits && rate && format.blockAlign == format.channels * format.bitsPerSample / 8;
}

struct SoundBufferDesc {
    uint32_t size;          // 36
    uint32_t flags;
    uint32_t bufferBytes;   // 0 for the primary buffer
    uint32_t reserved;
    const SoundFormat* format;   // null for the primary buffer
    uint8_t algorithm[16];       // all zero
};

// What both devices accept in CreateSoundBuffer: for SOUND_BUFFER_PRIMARY no bytes and no format;
// otherwise a playable format and at least one frame, at most SOUND_BUFFER_BYTES_MAX bytes.
inline SoundResult CheckSoundBufferDesc(const SoundBufferDesc& desc) {
    if (desc.flags & SOUND_BUFFER_PRIMARY)
        return desc.bufferBytes == 0 && !desc.format ? SOUND_OK : SOUND_ERROR_INVALID_CALL;
    if (!desc.format) return SOUND_ERROR_INVALID_CALL;
    if (!IsPlayableFormat(*desc.format)) return SOUND_ERROR_BAD_FORMAT;
    if (desc.bufferBytes < desc.format->blockAlign) return SOUND_ERROR_INVALID_CALL;
    if (desc.bufferBytes > SOUND_BUFFER_BYTES_MAX) return SOUND_ERROR_OUT_OF_MEMORY;
    return SOUND_OK;
}

// The regions a Lock of `bytes` bytes from `offset` covers in a buffer of `size` bytes: `first`
// bytes from `offset` on, then `second` bytes from the start. False when the range does not fit:
// `offset` at or past the end, `bytes` 0 or more than the buffer.
inline bool SplitLockRange(uint32_t size, uint32_t offset, uint32_t bytes, uint32_t* first, uint32_t* second) {
    if (offset >= size || bytes == 0 || bytes > size) return false;
    *first = bytes < size - offset ? bytes : size - offset;
    *second = bytes - *first;
    return true;
}

class SoundBuffer {
public:
    // Primary buffer only: the format the device mixes to.
    virtual SoundResult SetFormat(const SoundFormat& format) = 0;
    // Gives one or two writable regions covering `bytes` bytes from `offset` (wrapping at the end).
    virtual SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
                             uint32_t* size2, uint32_t flags) = 0;
    virtual SoundResult Unlock(void* region1, uint32_t size1, void* region2, uint32_t size2) = 0;
    // Plays from the current position, once or with SOUND_PLAY_LOOPING. A buffer played once stops
    // by itself at its end, and its position goes back to 0.
    virtual SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    // Halts without rewinding.
    virtual SoundResult Stop() = 0;
    virtual SoundResult GetStatus(uint32_t* status) = 0;
    // Positions in bytes from the start of the buffer.
    virtual SoundResult GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) = 0;
    virtual SoundResult SetCurrentPosition(uint32_t position) = 0;
    virtual SoundResult GetVolume(int32_t* volume) = 0;   // hundredths of a decibel, -10000..0
    virtual SoundResult SetVolume(int32_t volume) = 0;
    virtual SoundResult GetPan(int32_t* pan) = 0;         // hundredths of a decibel, -10000..10000
    virtual SoundResult SetPan(int32_t pan) = 0;
    virtual SoundResult GetFrequency(uint32_t* frequency) = 0;   // samples per second
    virtual SoundResult SetFrequency(uint32_t frequency) = 0;
    // Drops a reference; returns the references left.
    virtual uint32_t Release() = 0;

protected:
    ~SoundBuffer() = default;
};

class SoundOutputDevice {
public:
    virtual SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) = 0;
    virtual SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) = 0;
    // A new buffer sharing `original`'s samples, with its own position, status, volume, pan and frequency.
    virtual SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) = 0;
    virtual uint32_t Release() = 0;

protected:
    ~SoundOutputDevice() = default;
};

// Opens the default audio output device.
SoundResult CreateSoundOutputDevice(SoundOutputDevice** device);
