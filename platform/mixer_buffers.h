// The sound buffers of a device that mixes in software: a primary buffer that stands for the output,
// and secondary buffers that are voices of one SoundMixer.
//
// A back end's device derives from MixerDevice, which makes and duplicates the buffers; the back end
// itself only opens its output, runs the mixer to fill it, and closes it in Release. The mixer is
// shared by the device and its buffers, so buffers released after the device are still safe: the
// mixer goes with the last of them. Buffer calls come from the program's thread; they reach the
// mixer only through its own calls, each of which holds its lock for a few field writes.
#pragma once

#include "platform/sound_mixer.h"
#include "platform/sound_output.h"

#include <memory>

// The primary buffer of such a device: it stands for the device's own output, which plays all the
// time, and takes a playable format. A back end whose output has a format to set as well overrides
// SetFormat; one that holds a handle of its own releases it in its destructor.
class MixerPrimaryBuffer : public SoundBuffer {
public:
    SoundResult SetFormat(const SoundFormat& format) override;
    SoundResult Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override;
    SoundResult Unlock(void*, uint32_t, void*, uint32_t) override;
    SoundResult Play(uint32_t, uint32_t, uint32_t) override;
    SoundResult Stop() override;
    SoundResult GetStatus(uint32_t* status) override;
    SoundResult GetCurrentPosition(uint32_t*, uint32_t*) override;
    SoundResult SetCurrentPosition(uint32_t) override;
    SoundResult GetVolume(int32_t*) override;
    SoundResult SetVolume(int32_t) override;
    SoundResult GetPan(int32_t*) override;
    SoundResult SetPan(int32_t) override;
    SoundResult GetFrequency(uint32_t*) override;
    SoundResult SetFrequency(uint32_t) override;
    uint32_t Release() override;

protected:
    virtual ~MixerPrimaryBuffer() = default;

private:
    uint32_t references_ = 1;
};

class MixerDevice : public SoundOutputDevice {
public:
    // `mixer` runs at the output's rate and is ready to be mixed.
    explicit MixerDevice(std::shared_ptr<SoundMixer> mixer) : mixer_(std::move(mixer)) {}

    SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) override;
    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) override;
    // Only a secondary buffer of this device can be duplicated.
    SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) override;

protected:
    ~MixerDevice() = default;

    SoundMixer& Mixer() const { return *mixer_; }

private:
    std::shared_ptr<SoundMixer> mixer_;
};
