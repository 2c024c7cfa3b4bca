// The SDL2 sound output device: every secondary buffer is a voice of one SoundMixer, which the SDL
// audio callback runs to fill each block of the device's stream.
//
// The device opens the default output at 48000 Hz stereo 16-bit (SDL may pick another rate; the
// mixer resamples to whatever it gets) with blocks of SOUND_DEVICE_BLOCK_FRAMES frames: 512 frames
// at 48 kHz are 10.7 ms, short enough that a Play call, which takes effect in the next block, is
// heard within about one frame of the show, and long enough that a busy two-core machine does not
// starve the stream.
//
// The buffers are those of platform/mixer_buffers.h. The SDL device is closed with the device's last
// reference; the mixer goes with the last buffer.
#include "platform/mixer_buffers.h"
#include "platform/sdl/app_identity.h"

#include <SDL.h>

#include <memory>

namespace {

constexpr int REQUESTED_RATE = 48000;
constexpr int OUTPUT_CHANNELS = 2;
constexpr int BYTES_PER_OUTPUT_FRAME = OUTPUT_CHANNELS * sizeof(int16_t);

// Four device blocks: time for every fade to reach silence in the stream before the device closes.
constexpr Uint32 CLOSE_FADE_WAIT_MS = 4 * SOUND_DEVICE_BLOCK_FRAMES * 1000 / REQUESTED_RATE + 1;

// What the callback reads; it sits still in memory from before the SDL device opens until it closes.
struct AudioStream {
    SDL_AudioDeviceID audio = 0;
    std::shared_ptr<SoundMixer> mixer;
};

void MixBlock(void* userdata, Uint8* stream, int bytes) {
    static_cast<AudioStream*>(userdata)->mixer->Mix(reinterpret_cast<int16_t*>(stream), bytes / BYTES_PER_OUTPUT_FRAME);
}

class SdlDevice final : public MixerDevice {
public:
    explicit SdlDevice(std::unique_ptr<AudioStream> stream) : MixerDevice(stream->mixer), stream_(std::move(stream)) {}

    uint32_t Release() override {
        if (--references_ > 0) return references_;
        WaitForFadesToEnd();
        // Waits for a running callback; no callback runs after this.
        SDL_CloseAudioDevice(stream_->audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete this;
        return 0;
    }

private:
    // Closing the device while a voice sounds would cut it off with a click; the fades that
    // releasing the buffers started take a few milliseconds. Bounded, in case no callback runs.
    void WaitForFadesToEnd() const {
        const Uint32 deadline = SDL_GetTicks() + CLOSE_FADE_WAIT_MS;
        while (Mixer().Sounding() && !SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) SDL_Delay(1);
    }

    std::unique_ptr<AudioStream> stream_;
    uint32_t references_ = 1;
};

}  // namespace

SoundResult CreateSoundOutputDevice(SoundOutputDevice** device) {
    if (!device) return SOUND_ERROR_INVALID_CALL;
    *device = nullptr;
    NameApplication();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SOUND_ERROR_NO_DEVICE;

    auto stream = std::make_unique<AudioStream>();
    SDL_AudioSpec wanted{};
    wanted.freq = REQUESTED_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = OUTPUT_CHANNELS;
    wanted.samples = SOUND_DEVICE_BLOCK_FRAMES;
    wanted.callback = MixBlock;
    wanted.userdata = stream.get();
    SDL_AudioSpec obtained{};
    stream->audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (stream->audio == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return SOUND_ERROR_NO_DEVICE;
    }
    // The device stays paused, and so never calls back, until the mixer for its rate is in place.
    stream->mixer = std::make_shared<SoundMixer>(static_cast<uint32_t>(obtained.freq));
    SDL_PauseAudioDevice(stream->audio, 0);
    *device = new SdlDevice(std::move(stream));
    return SOUND_OK;
}
