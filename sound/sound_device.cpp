// The sound device, the slot table and the error box.
#include "sound/sound.h"
#include "sound/sound_state.h"

#include <cmath>
#include <string>

namespace {

constexpr char BOX_CAPTION[] = "Sonobox";
// The table starts at two empty slots and returns to two after SoundReset; only SoundLoad makes it
// larger.
constexpr int32_t INITIAL_SLOTS = 2;
// The same 36 the loader puts in its sample descriptions.
constexpr uint32_t BUFFER_DESC_SIZE = 36;
constexpr int32_t DEFAULT_CHANNELS = 2;
// Used only when SoundInit finds no format set: stereo 16-bit at 22050 Hz gives block align 4 and
// 88200 bytes per second.
constexpr int32_t DEFAULT_RATE = 22050;
constexpr int32_t DEFAULT_BITS = 16;

// The single records that SoundDeviceRecord and SoundSlotRecord hand to the loader and the
// playback file.
SoundDevice sound{};
SoundSlotTable table{std::vector<SoundBuffer*>(INITIAL_SLOTS, nullptr)};

// The null check lets both SoundInit's failure path and SoundShutdown call this.
void ReleasePrimaryBuffer() {
    if (sound.primaryBuffer == nullptr) return;
    sound.primaryBuffer->Release();
    sound.primaryBuffer = nullptr;
}

}  // namespace

const SoundDevice& TheSoundDevice() { return sound; }
const SoundSlotTable& TheSoundSlots() { return table; }

// The loader and the playback controls reach the same records through these.
SoundDevice& SoundDeviceRecord() { return sound; }
SoundSlotTable& SoundSlotRecord() { return table; }

void SoundReset() {
    // formatSet is false again, so the next SoundInit uses the defaults unless SoundSetFormat is
    // called first.
    sound = SoundDevice{};
    table.slots.assign(INITIAL_SLOTS, nullptr);
}

void SoundErrorBox(const char* text, int32_t fatal) {
    const std::string message = std::string("Fehler \n\n") + text + ".";
    ShowErrorMessage(sound.ownerWindow, BOX_CAPTION, message.c_str());
    // Only exactly 1 ends the program; any other value returns to the caller.
    if (fatal == 1) EndProgram(1);
}

// Block align is computed in floating point and rounded half to even: 12 bits mono gives 2.
void SoundSetFormat(int32_t channels, int32_t samplesPerSec, int32_t bitsPerSample) {
    SoundFormat& f = sound.primaryFormat;
    f.formatTag = SOUND_FORMAT_PCM;
    f.channels = static_cast<uint16_t>(channels);
    f.samplesPerSec = static_cast<uint32_t>(samplesPerSec);
    f.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    f.blockAlign = static_cast<uint16_t>(std::nearbyint(f.bitsPerSample / 8.0 * f.channels));
    // The show's format, 8-bit stereo at 11025 Hz, gives block align 2 and 22050 bytes per second.
    f.avgBytesPerSec = static_cast<uint32_t>(f.blockAlign) * f.samplesPerSec;
    sound.formatSet = true;
}

int32_t SoundInit(WindowHandle window) {
    // Stored first, so the boxes of the failing steps below already have their owner.
    sound.ownerWindow = window;
    SoundResult result = CreateSoundOutputDevice(&sound.device);
    if (result != SOUND_OK) {
        sound.device = nullptr;
        SoundErrorBox("bei Create DirectSound-Objekt", 0);
        return result;
    }
    // A failure from here on keeps the device; only SoundShutdown releases it.
    result = sound.device->SetCooperativeLevel(window, SOUND_COOPERATIVE_PRIORITY);
    if (result != SOUND_OK) {
        SoundErrorBox("bei SetCooperativeLevel", 0);
        return result;
    }
    const SoundBufferDesc primary{BUFFER_DESC_SIZE, SOUND_BUFFER_PRIMARY, 0, 0, nullptr, {}};
    result = sound.device->CreateSoundBuffer(primary, &sound.primaryBuffer);
    if (result != SOUND_OK) {
        sound.primaryBuffer = nullptr;
        SoundErrorBox("bei Create DirectSoundPuffer", 0);
        return result;
    }
    // The defaults are applied only here, after the primary buffer exists; a format recorded
    // earlier is kept.
    if (!sound.formatSet) SoundSetFormat(DEFAULT_CHANNELS, DEFAULT_RATE, DEFAULT_BITS);
    result = sound.primaryBuffer->SetFormat(sound.primaryFormat);
    if (result != SOUND_OK) {
        ReleasePrimaryBuffer();
        SoundErrorBox("kann Ausgabeformat nicht setzen", 0);
        return result;
    }
    return 0;
}

int32_t SoundShutdown() {
    // Slot buffers go first, then the primary buffer, then the device. Each pointer is nulled, so
    // a repeated call finds nothing left to release. The table keeps its size.
    for (SoundBuffer*& buffer : table.slots) {
        if (buffer == nullptr) continue;
        buffer->Release();
        buffer = nullptr;
    }
    ReleasePrimaryBuffer();
    if (sound.device != nullptr) {
        sound.device->Release();
        sound.device = nullptr;
    }
    return 0;
}
