// The software mixer behind the sound output device: voices over shared PCM sample stores, mixed
// into 16-bit signed stereo at the output rate.
//
// Each voice resamples its samples from its own frequency to the output rate through a band-limited
// windowed-sinc filter (platform/resampler.h), so that no mirror images of its sound reach the
// output, and reads no further ahead than the filter's half width: a voice starts sounding in the
// block mixed after Play. It scales them by its volume and pan (hundredths of a decibel, 0 = unchanged,
// -10000 = silent; positive pan attenuates the left channel, negative the right) and adds them into
// a float accumulator that is clamped once, when written out.
//
// Starts and stops never click: a voice ramps in over MIXER_RAMP_MS when played and ramps out when
// stopped, when its position jumps while playing (the old position fades out while the new one fades
// in), and over the last MIXER_RAMP_MS before a play-once voice reaches the end of its samples. A
// play-once voice that reaches its end stops by itself and goes back to position 0, so that playing
// it again plays it from the start. A looping voice wraps to position 0.
//
// Threads: the main thread calls everything but Mix; the audio thread calls Mix. One mutex guards
// the voices; the main thread holds it for a few field writes, Mix for one block. Mix never
// allocates or frees: voices live in MIXER_VOICES fixed slots, and a removed voice's samples are
// released on the calling thread after the mutex is let go.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

using SampleStore = std::vector<uint8_t>;

constexpr int32_t MIXER_VOICES = 64;
constexpr uint32_t MIXER_RAMP_MS = 2;
// Sample frames per device callback; bounds the delay from Play to the voice's first output frame.
constexpr uint32_t SOUND_DEVICE_BLOCK_FRAMES = 512;

// A voice's samples and starting settings. bitsPerSample is 8 (unsigned) or 16 (signed), channels
// 1 or 2; the caller has checked the format, the frequency, volume and pan.
struct VoiceSetup {
    std::shared_ptr<SampleStore> samples;
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t frequency;
    int32_t volume;
    int32_t pan;
};

// One voice's slot; defined in sound_mixer.cpp.
struct MixerVoice;

class SoundMixer {
public:
    explicit SoundMixer(uint32_t outputRate);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    uint32_t OutputRate() const { return outputRate_; }

    // A stopped voice at position 0; -1 when every slot is taken or the samples hold no whole frame.
    int32_t AddVoice(const VoiceSetup& setup);
    // Gives the slot up and drops its reference to the samples; an audible voice fades out first and
    // its slot is freed once the fade has ended, at a later AddVoice or RemoveVoice.
    void RemoveVoice(int32_t voice);
    // True while any voice, removed ones included, still adds sound to the mix.
    bool Sounding() const;

    // Starts from the current position; on a playing voice it only changes looping.
    void Play(int32_t voice, bool looping);
    // Halts at the current position, fading out what was audible.
    void Stop(int32_t voice);
    // SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING bits, 0 when stopped.
    uint32_t Status(int32_t voice) const;
    // In bytes, a whole frame of the samples.
    uint32_t Position(int32_t voice) const;
    // `bytes` is rounded down to a whole frame; past the end it means the last frame.
    void SetPosition(int32_t voice, uint32_t bytes);
    void SetVolume(int32_t voice, int32_t volume);
    void SetPan(int32_t voice, int32_t pan);
    void SetFrequency(int32_t voice, uint32_t frequency);

    // Writes `frames` stereo frames (left, right) of the playing voices into `out`.
    void Mix(int16_t* out, uint32_t frames);

private:
    MixerVoice& VoiceAt(int32_t voice) const;
    // Frees the slots of removed voices whose fade has ended.
    void ReclaimRetired();

    uint32_t outputRate_;
    uint32_t rampFrames_;
    mutable std::mutex guard_;
    std::unique_ptr<MixerVoice[]> voices_;
    std::unique_ptr<float[]> accumulator_;
};
