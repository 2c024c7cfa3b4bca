// The sound buffers of a device that mixes in software with SoundMixer.
#include "platform/mixer_buffers.h"

#include <memory>

namespace {

// Unsigned 8-bit samples rest at the midpoint, so a new 8-bit buffer is filled with this value;
// deeper samples are signed and use 0.
constexpr uint8_t SILENCE_8_BIT = 0x80;

// Takes 64-bit bounds so that the unsigned frequency and the signed volume and pan all compare
// without wrapping.
bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Gives the one or two regions of a ring of `size` bytes at `start` that cover `bytes` bytes from `offset`.
SoundResult LockRegions(uint8_t* start, uint32_t size, uint32_t offset, uint32_t bytes, void** region1,
                        uint32_t* size1, void** region2, uint32_t* size2) {
    uint32_t first = 0;
    uint32_t second = 0;
    // SplitLockRange rejects the range or gives in `first` the bytes from `offset` and in `second`
    // the bytes that wrap round to the ring's start.
    if (!region1 || !size1 || !SplitLockRange(size, offset, bytes, &first, &second)) return SOUND_ERROR_INVALID_CALL;
    // A second region is needed only when the range wraps, so a caller may pass null pointers for
    // it when it does not.
    if (second > 0 && (!region2 || !size2)) return SOUND_ERROR_INVALID_CALL;
    *region1 = start + offset;
    *size1 = first;
    // Set to null when nothing wraps, so the caller never keeps an old pointer.
    if (region2) *region2 = second > 0 ? start : nullptr;
    if (size2) *size2 = second;
    return SOUND_OK;
}

// A secondary buffer: one voice of the mixer over a sample store it may share with duplicates.
class VoiceBuffer final : public SoundBuffer {
public:
    // The frequency starts at the format's rate; volume full and pan 0 match the setup
    // CreateSoundBuffer gives the mixer's voice.
    VoiceBuffer(std::shared_ptr<SoundMixer> mixer, std::shared_ptr<SampleStore> samples, const SoundFormat& format,
                int32_t voice)
        : mixer_(std::move(mixer)), samples_(std::move(samples)), format_(format), voice_(voice),
          frequency_(format.samplesPerSec) {}

    // A new voice over `original`'s samples with its volume, pan and frequency; nullptr when the
    // mixer has no free voice.
    static VoiceBuffer* Duplicate(const VoiceBuffer& original) {
        // The copy's voice reads the same sample store, so data written through either buffer's
        // Lock is heard by both.
        const VoiceSetup setup{original.samples_, original.format_.channels, original.format_.bitsPerSample,
                               original.frequency_, original.volume_, original.pan_};
        const int32_t voice = original.Mixer().AddVoice(setup);
        if (voice < 0) return nullptr;
        auto* copy = new VoiceBuffer(original.mixer_, original.samples_, original.format_, voice);
        // The constructor takes the frequency from the format, so the original's current values
        // are copied over it to match the voice just set up.
        copy->frequency_ = original.frequency_;
        copy->volume_ = original.volume_;
        copy->pan_ = original.pan_;
        return copy;
    }

    // DuplicateSoundBuffer compares this with its own mixer to refuse buffers of another device.
    const SoundMixer* Owner() const { return mixer_.get(); }

    // A secondary buffer's format is fixed when it is created.
    SoundResult SetFormat(const SoundFormat&) override { return SOUND_ERROR_INVALID_CALL; }

    SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
                     uint32_t* size2, uint32_t) override {
        // Writes go straight into the shared sample store, which is why Unlock has nothing to
        // commit.
        return LockRegions(samples_->data(), Size(), offset, bytes, region1, size1, region2, size2);
    }

    SoundResult Unlock(void*, uint32_t, void*, uint32_t) override { return SOUND_OK; }

    // The position arguments are ignored; only the looping flag is read.
    SoundResult Play(uint32_t, uint32_t, uint32_t flags) override {
        Mixer().Play(voice_, (flags & SOUND_PLAY_LOOPING) != 0);
        return SOUND_OK;
    }

    SoundResult Stop() override {
        Mixer().Stop(voice_);
        return SOUND_OK;
    }

    SoundResult GetStatus(uint32_t* status) override {
        if (!status) return SOUND_ERROR_INVALID_CALL;
        *status = Mixer().Status(voice_);
        return SOUND_OK;
    }

    // The write cursor leads a playing buffer by the samples one device block consumes: the mixer
    // may already have read up to there.
    SoundResult GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        const uint32_t play = Mixer().Position(voice_);
        // A nonzero status from the mixer counts as playing.
        const bool playing = Mixer().Status(voice_) != 0;
        if (playCursor) *playCursor = play;
        // The lead wraps within whole frames. For example, with a block of 1024 output frames at
        // 44100 Hz and a stereo 16-bit voice at 22050 Hz, the lead is 512 frames × 4 = 2048 bytes
        // past the play cursor.
        if (writeCursor) *writeCursor = playing ? (play + WriteLeadBytes()) % PlayableBytes() : play;
        return SOUND_OK;
    }

    SoundResult SetCurrentPosition(uint32_t position) override {
        // Checked against the full store, not just its whole frames.
        if (position >= Size()) return SOUND_ERROR_INVALID_CALL;
        Mixer().SetPosition(voice_, position);
        return SOUND_OK;
    }

    SoundResult GetVolume(int32_t* volume) override { return Get(volume_, volume); }
    SoundResult GetPan(int32_t* pan) override { return Get(pan_, pan); }
    SoundResult GetFrequency(uint32_t* frequency) override { return Get(frequency_, frequency); }

    SoundResult SetVolume(int32_t volume) override {
        // A rejected value changes neither the stored field nor the voice.
        if (!InRange(volume, SOUND_VOLUME_SILENT, SOUND_VOLUME_FULL)) return SOUND_ERROR_INVALID_CALL;
        volume_ = volume;
        Mixer().SetVolume(voice_, volume);
        return SOUND_OK;
    }

    SoundResult SetPan(int32_t pan) override {
        if (!InRange(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT)) return SOUND_ERROR_INVALID_CALL;
        pan_ = pan;
        Mixer().SetPan(voice_, pan);
        return SOUND_OK;
    }

    SoundResult SetFrequency(uint32_t frequency) override {
        if (!InRange(frequency, SOUND_FREQUENCY_MIN, SOUND_FREQUENCY_MAX)) return SOUND_ERROR_INVALID_CALL;
        frequency_ = frequency;
        Mixer().SetFrequency(voice_, frequency);
        return SOUND_OK;
    }

    uint32_t Release() override {
        // The last release frees the voice before the object goes; the mixer and samples live on
        // while the device or a duplicate still holds them.
        if (--references_ > 0) return references_;
        Mixer().RemoveVoice(voice_);
        delete this;
        return 0;
    }

private:
    template <typename T>
    static SoundResult Get(T value, T* out) {
        if (!out) return SOUND_ERROR_INVALID_CALL;
        *out = value;
        return SOUND_OK;
    }

    SoundMixer& Mixer() const { return *mixer_; }
    uint32_t Size() const { return static_cast<uint32_t>(samples_->size()); }
    // Rounds down to whole frames: 1003 bytes with a block alignment of 4 give 1000.
    uint32_t PlayableBytes() const { return Size() / format_.blockAlign * format_.blockAlign; }

    uint32_t WriteLeadBytes() const {
        const uint64_t outputRate = Mixer().OutputRate();
        // Rounds up, so the lead covers every input frame one device block can consume at this
        // frequency.
        const uint64_t frames = (uint64_t{SOUND_DEVICE_BLOCK_FRAMES} * frequency_ + outputRate - 1) / outputRate;
        return static_cast<uint32_t>(frames * format_.blockAlign);
    }

    std::shared_ptr<SoundMixer> mixer_;
    std::shared_ptr<SampleStore> samples_;
    SoundFormat format_;
    int32_t voice_;
    uint32_t references_ = 1;
    uint32_t frequency_;
    int32_t volume_ = SOUND_VOLUME_FULL;
    int32_t pan_ = 0;
};

}  // namespace

// Only checks the format; nothing is stored, since the device's output is already open.
SoundResult MixerPrimaryBuffer::SetFormat(const SoundFormat& format) {
    return IsPlayableFormat(format) ? SOUND_OK : SOUND_ERROR_BAD_FORMAT;
}

// The primary buffer has no samples of its own to lock: its output is filled by the mixer.
SoundResult MixerPrimaryBuffer::Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) {
    return SOUND_ERROR_INVALID_CALL;
}

SoundResult MixerPrimaryBuffer::Unlock(void*, uint32_t, void*, uint32_t) { return SOUND_ERROR_INVALID_CALL; }

// The device plays all the time; playing or stopping its primary buffer changes nothing.
SoundResult MixerPrimaryBuffer::Play(uint32_t, uint32_t, uint32_t) { return SOUND_OK; }
SoundResult MixerPrimaryBuffer::Stop() { return SOUND_OK; }

SoundResult MixerPrimaryBuffer::GetStatus(uint32_t* status) {
    if (!status) return SOUND_ERROR_INVALID_CALL;
    *status = SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING;
    return SOUND_OK;
}

SoundResult MixerPrimaryBuffer::GetCurrentPosition(uint32_t*, uint32_t*) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::SetCurrentPosition(uint32_t) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::GetVolume(int32_t*) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::SetVolume(int32_t) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::GetPan(int32_t*) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::SetPan(int32_t) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::GetFrequency(uint32_t*) { return SOUND_ERROR_INVALID_CALL; }
SoundResult MixerPrimaryBuffer::SetFrequency(uint32_t) { return SOUND_ERROR_INVALID_CALL; }

// Unlike a voice buffer, nothing is freed in the mixer; a derived back end's destructor releases
// any handle it holds.
uint32_t MixerPrimaryBuffer::Release() {
    if (--references_ > 0) return references_;
    delete this;
    return 0;
}

// The window and level are ignored: mixing needs neither.
SoundResult MixerDevice::SetCooperativeLevel(WindowHandle, uint32_t) { return SOUND_OK; }

SoundResult MixerDevice::CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) {
    if (!buffer) return SOUND_ERROR_INVALID_CALL;
    *buffer = nullptr;
    const SoundResult check = CheckSoundBufferDesc(desc);
    // A description that fails the check is refused before its format is read.
    if (check != SOUND_OK) return check;
    if (desc.flags & SOUND_BUFFER_PRIMARY) {
        *buffer = new MixerPrimaryBuffer;
        return SOUND_OK;
    }
    const SoundFormat& format = *desc.format;
    // Fills the new store with silence for its sample depth, so a voice played before anything is
    // written stays silent.
    const uint8_t silence = format.bitsPerSample == 8 ? SILENCE_8_BIT : 0;
    auto samples = std::make_shared<SampleStore>(desc.bufferBytes, silence);
    const int32_t voice =
        mixer_->AddVoice({samples, format.channels, format.bitsPerSample, format.samplesPerSec, SOUND_VOLUME_FULL, 0});
    // No free voice in the mixer; the sample store goes with `samples` when it leaves scope.
    if (voice < 0) return SOUND_ERROR_OUT_OF_MEMORY;
    *buffer = new VoiceBuffer(mixer_, std::move(samples), format, voice);
    return SOUND_OK;
}

SoundResult MixerDevice::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) {
    if (!duplicate) return SOUND_ERROR_INVALID_CALL;
    *duplicate = nullptr;
    // Null for the primary buffer or any other kind of buffer.
    const auto* source = dynamic_cast<VoiceBuffer*>(original);
    if (!source || source->Owner() != mixer_.get()) return SOUND_ERROR_INVALID_CALL;
    *duplicate = VoiceBuffer::Duplicate(*source);
    // Null from Duplicate means the mixer had no free voice.
    return *duplicate ? SOUND_OK : SOUND_ERROR_OUT_OF_MEMORY;
}
