// The DirectSound output device: the show's window gets the device at the priority level, the
// primary buffer takes the show's format, and every secondary buffer is a voice of one SoundMixer,
// which a feeder thread runs to fill one looping DirectSound streaming buffer.
//
// Mixing in the project's mixer rather than in DirectSound's own secondary buffers gives every
// platform the same band-limited, unclipped mix. The stream is 16-bit stereo at the rate the device
// mixes at on most Windows machines. The feeder keeps STREAM_LEAD_BLOCKS blocks of
// SOUND_DEVICE_BLOCK_FRAMES frames written ahead of the write cursor; a lost buffer is restored and
// refilled. When the device fails for good (unplugged), the feeder goes on mixing into a scratch
// block at the pace of the clock, so the voices play to their ends and the show runs on in silence.
#include "platform/mixer_buffers.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// Windows' usual shared-mode rate; where the device mixes at another, DirectSound converts the
// already band-limited stream.
constexpr DWORD STREAM_RATE = 48000;
constexpr WORD STREAM_CHANNELS = 2;
constexpr WORD STREAM_BITS = 16;
constexpr DWORD FRAME_BYTES = STREAM_CHANNELS * STREAM_BITS / 8;
constexpr DWORD BLOCK_BYTES = SOUND_DEVICE_BLOCK_FRAMES * FRAME_BYTES;
constexpr DWORD STREAM_BLOCKS = 12;        // the streaming buffer's length, 128 ms
// Written ahead of the write cursor: 53 ms. Wine's DirectSound reads further ahead than its write
// cursor says; with a lead of 32 ms the stream lost pieces, heard as clicks (energy above 6 kHz
// -48.7 dB of the whole against -60.2 dB with this lead).
constexpr DWORD STREAM_LEAD_BLOCKS = 5;
constexpr DWORD FEED_INTERVAL_MS = 4;
constexpr DWORD CLOSE_FADE_WAIT_MS = 4 * SOUND_DEVICE_BLOCK_FRAMES * 1000 / STREAM_RATE + 1;
// What the feeder has written ahead, and then some: the time for it to be played out.
constexpr DWORD LEAD_PLAY_OUT_MS = (STREAM_LEAD_BLOCKS + 1) * SOUND_DEVICE_BLOCK_FRAMES * 1000 / STREAM_RATE + FEED_INTERVAL_MS;

// The device's results are HRESULTs; -1 is the sound module's own answer, never a device's.
SoundResult FromHresult(HRESULT result) {
    if (SUCCEEDED(result)) return SOUND_OK;
    return result == -1 ? SOUND_ERROR_INVALID_CALL : static_cast<SoundResult>(result);
}

WAVEFORMATEX ToWaveFormat(const SoundFormat& format) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = format.formatTag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = 0;
    return wave;
}

WAVEFORMATEX StreamFormat(DWORD rate) {
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = STREAM_CHANNELS;
    wave.nSamplesPerSec = rate;
    wave.nBlockAlign = FRAME_BYTES;
    wave.nAvgBytesPerSec = rate * FRAME_BYTES;
    wave.wBitsPerSample = STREAM_BITS;
    return wave;
}

// What the feeder thread owns, apart from starting and stopping.
struct Stream {
    IDirectSoundBuffer* buffer = nullptr;
    std::shared_ptr<SoundMixer> mixer;
    DWORD rate = STREAM_RATE;
    DWORD size = STREAM_BLOCKS * BLOCK_BYTES;
    DWORD writeAt = 0;   // where the next block goes
    bool deviceGone = false;
    double silentFrames = 0;   // frames owed to the mixer while the device is gone
    LARGE_INTEGER lastSilentTick{};
    std::atomic<bool> stop{false};
    int16_t block[SOUND_DEVICE_BLOCK_FRAMES * STREAM_CHANNELS];
};

bool LockedWrite(Stream& stream, DWORD offset, const void* data, DWORD bytes) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    HRESULT result = stream.buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (result == DSERR_BUFFERLOST && SUCCEEDED(stream.buffer->Restore())) {
        result = stream.buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    }
    if (FAILED(result)) return false;
    std::memcpy(first, data, firstBytes);
    if (second != nullptr) std::memcpy(second, static_cast<const uint8_t*>(data) + firstBytes, secondBytes);
    stream.buffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}

// Bytes from `from` forward to `to` in the ring.
DWORD Distance(const Stream& stream, DWORD from, DWORD to) { return (to + stream.size - from) % stream.size; }

// The cursors, or false when the device is gone. A restored buffer starts again from silence.
bool Cursors(Stream& stream, DWORD& play, DWORD& write) {
    DWORD status = 0;
    if (SUCCEEDED(stream.buffer->GetStatus(&status)) && (status & DSBSTATUS_BUFFERLOST)) {
        if (FAILED(stream.buffer->Restore())) return false;
        stream.buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    return SUCCEEDED(stream.buffer->GetCurrentPosition(&play, &write));
}

// The bytes from the play cursor to the write cursor are the device's already; the lead is kept
// beyond the write cursor. Where the feeder fell behind it, it goes on from the write cursor.
bool FeedDevice(Stream& stream) {
    DWORD play = 0;
    DWORD write = 0;
    if (!Cursors(stream, play, write)) return false;
    if (Distance(stream, play, stream.writeAt) < Distance(stream, play, write)) stream.writeAt = write / FRAME_BYTES * FRAME_BYTES;
    while (Distance(stream, write, stream.writeAt) < STREAM_LEAD_BLOCKS * BLOCK_BYTES) {
        stream.mixer->Mix(stream.block, SOUND_DEVICE_BLOCK_FRAMES);
        if (!LockedWrite(stream, stream.writeAt, stream.block, BLOCK_BYTES)) return false;
        stream.writeAt = (stream.writeAt + BLOCK_BYTES) % stream.size;
    }
    return true;
}

// Without a device the mixer still advances in real time, so playing voices reach their ends.
void MixIntoSilence(Stream& stream) {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (stream.lastSilentTick.QuadPart != 0) {
        stream.silentFrames += static_cast<double>(now.QuadPart - stream.lastSilentTick.QuadPart) * stream.rate /
                               static_cast<double>(frequency.QuadPart);
    }
    stream.lastSilentTick = now;
    while (stream.silentFrames >= SOUND_DEVICE_BLOCK_FRAMES) {
        stream.mixer->Mix(stream.block, SOUND_DEVICE_BLOCK_FRAMES);
        stream.silentFrames -= SOUND_DEVICE_BLOCK_FRAMES;
    }
}

void Feed(Stream* stream) {
    while (!stream->stop.load()) {
        if (!stream->deviceGone && !FeedDevice(*stream)) stream->deviceGone = true;
        if (stream->deviceGone) MixIntoSilence(*stream);
        Sleep(FEED_INTERVAL_MS);
    }
}

// The device's primary buffer; its format is the show's, which the device itself mixes to.
class PrimaryBuffer final : public MixerPrimaryBuffer {
public:
    explicit PrimaryBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {}

    SoundResult SetFormat(const SoundFormat& format) override {
        if (!IsPlayableFormat(format)) return SOUND_ERROR_BAD_FORMAT;
        const WAVEFORMATEX wave = ToWaveFormat(format);
        return FromHresult(buffer_->SetFormat(&wave));
    }

private:
    ~PrimaryBuffer() override { buffer_->Release(); }

    IDirectSoundBuffer* buffer_;
};

class DirectSoundDevice final : public MixerDevice {
public:
    DirectSoundDevice(IDirectSound8* device, std::unique_ptr<Stream> stream)
        : MixerDevice(stream->mixer), device_(device), stream_(std::move(stream)) {}

    SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) override {
        return FromHresult(device_->SetCooperativeLevel(static_cast<HWND>(window), level));
    }

    // The primary buffer is the device's own; the streaming buffer starts once the primary buffer
    // exists, which needs the cooperative level set first.
    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) override {
        if (!(desc.flags & SOUND_BUFFER_PRIMARY)) return MixerDevice::CreateSoundBuffer(desc, buffer);
        if (!buffer) return SOUND_ERROR_INVALID_CALL;
        *buffer = nullptr;
        const SoundResult check = CheckSoundBufferDesc(desc);
        if (check != SOUND_OK) return check;
        DSBUFFERDESC primaryDesc{};
        primaryDesc.dwSize = sizeof primaryDesc;
        primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        IDirectSoundBuffer* primary = nullptr;
        HRESULT result = device_->CreateSoundBuffer(&primaryDesc, &primary, nullptr);
        if (FAILED(result)) return FromHresult(result);
        result = StartStream();
        if (FAILED(result)) {
            primary->Release();
            return FromHresult(result);
        }
        *buffer = new PrimaryBuffer(primary);
        return SOUND_OK;
    }

    uint32_t Release() override {
        if (--references_ > 0) return references_;
        StopStream();
        device_->Release();
        delete this;
        return 0;
    }

private:
    HRESULT StartStream() {
        if (stream_->buffer != nullptr) return DS_OK;
        const WAVEFORMATEX format = StreamFormat(stream_->rate);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = stream_->size;
        desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&format);
        HRESULT result = device_->CreateSoundBuffer(&desc, &stream_->buffer, nullptr);
        if (FAILED(result)) return result;
        std::memset(stream_->block, 0, sizeof stream_->block);
        for (DWORD at = 0; at < stream_->size; at += BLOCK_BYTES) LockedWrite(*stream_, at, stream_->block, BLOCK_BYTES);
        result = stream_->buffer->Play(0, 0, DSBPLAY_LOOPING);
        if (FAILED(result)) {
            stream_->buffer->Release();
            stream_->buffer = nullptr;
            return result;
        }
        feeder_ = std::thread(Feed, stream_.get());
        return DS_OK;
    }

    // Releasing the buffers started short fades; they reach the stream before it stops.
    // Wine's DirectSound reads beyond what the feeder wrote, so the stream ends in silence it has
    // written: the fades and what was written ahead are played out, then the whole ring is made
    // silent before it stops, or the previous lap's samples would sound as a click.
    void StopStream() {
        if (!feeder_.joinable()) return;
        for (DWORD waited = 0; Mixer().Sounding() && waited < CLOSE_FADE_WAIT_MS; ++waited) Sleep(1);
        Sleep(LEAD_PLAY_OUT_MS);
        stream_->stop.store(true);
        feeder_.join();
        std::memset(stream_->block, 0, sizeof stream_->block);
        for (DWORD at = 0; at < stream_->size && !stream_->deviceGone; at += BLOCK_BYTES) {
            LockedWrite(*stream_, at, stream_->block, BLOCK_BYTES);
        }
        stream_->buffer->Stop();
        stream_->buffer->Release();
        stream_->buffer = nullptr;
    }

    IDirectSound8* device_;
    std::unique_ptr<Stream> stream_;
    std::thread feeder_;
    uint32_t references_ = 1;
};

}  // namespace

SoundResult CreateSoundOutputDevice(SoundOutputDevice** device) {
    if (!device) return SOUND_ERROR_INVALID_CALL;
    *device = nullptr;
    IDirectSound8* directSound = nullptr;
    const HRESULT result = DirectSoundCreate8(nullptr, &directSound, nullptr);
    if (FAILED(result)) return FromHresult(result);
    auto stream = std::make_unique<Stream>();
    stream->mixer = std::make_shared<SoundMixer>(stream->rate);
    *device = new DirectSoundDevice(directSound, std::move(stream));
    return SOUND_OK;
}
