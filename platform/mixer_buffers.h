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
