// The browser sound output device: every secondary buffer is a voice of one SoundMixer, and the page
// (page.js) asks for mixed blocks to feed its AudioWorklet.
//
// The worklet plays blocks of SOUND_DEVICE_BLOCK_FRAMES stereo frames and hands each played block's
// memory back; the page refills it here, on the program's thread, and posts it again. A few blocks
// circulate, so a Play call is heard after at most those blocks (six, 64 ms at 48 kHz) and the
// browser's own output latency, and the mixing runs whenever the program waits, which the show
// loop does on every pass. The AudioContext itself is made by the page on the key press that
// leaves the title, as browsers want.
//
// The buffers are those of platform/mixer_buffers.h.
#include "platform/mixer_buffers.h"

#include <emscripten.h>

#include <memory>

extern "C" {
// Implemented in web_library.js. Waits for the page's audio graph; its output rate, 0 without WebAudio.
int32_t web_audio_open();
// The page stops asking for blocks once the mixer has fallen silent.
void web_audio_close();
}

namespace {

constexpr int32_t OUTPUT_CHANNELS = 2;
constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;

// The mixer the page's blocks come from: the open device's, or none.
std::shared_ptr<SoundMixer> streaming;
int16_t mixed[SOUND_DEVICE_BLOCK_FRAMES * OUTPUT_CHANNELS];
float block[SOUND_DEVICE_BLOCK_FRAMES * OUTPUT_CHANNELS];

class WebDevice final : public MixerDevice {
public:
    explicit WebDevice(std::shared_ptr<SoundMixer> mixer) : MixerDevice(std::move(mixer)) {}

    // The fades that releasing the buffers started still reach the worklet: the page keeps asking
    // for blocks until the mixer is silent.
    uint32_t Release() override {
        if (--references_ > 0) return references_;
        web_audio_close();
        delete this;
        return 0;
    }

private:
    uint32_t references_ = 1;
};

}  // namespace

// Called by the page: mixes the next block into float samples in [-1, 1) and returns their address,
// or null when no device streams.
extern "C" EMSCRIPTEN_KEEPALIVE float* WebMixAudioBlock() {
    if (!streaming) return nullptr;
    streaming->Mix(mixed, SOUND_DEVICE_BLOCK_FRAMES);
    for (uint32_t i = 0; i < SOUND_DEVICE_BLOCK_FRAMES * OUTPUT_CHANNELS; ++i) block[i] = mixed[i] * SAMPLE_SCALE;
    return block;
}

extern "C" EMSCRIPTEN_KEEPALIVE int32_t WebAudioSounding() { return streaming && streaming->Sounding(); }

extern "C" EMSCRIPTEN_KEEPALIVE void WebAudioStopStreaming() { streaming.reset(); }

SoundResult CreateSoundOutputDevice(SoundOutputDevice** device) {
    if (!device) return SOUND_ERROR_INVALID_CALL;
    *device = nullptr;
    const int32_t rate = web_audio_open();
    if (rate <= 0) return SOUND_ERROR_NO_DEVICE;
    auto mixer = std::make_shared<SoundMixer>(static_cast<uint32_t>(rate));
    streaming = mixer;
    *device = new WebDevice(std::move(mixer));
    return SOUND_OK;
}
