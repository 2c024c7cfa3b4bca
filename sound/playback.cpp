// Playback controls on the buffers of the slot table, addressed by slot number.
#include "sound/sound.h"
#include "sound/sound_state.h"

#include <algorithm>

namespace {

// The same -1 is also answered for a frequency out of range and for a range with no idle buffer,
// so a caller cannot tell those apart from an empty slot by value.
constexpr int32_t EMPTY_SLOT = -1;

// Null for an empty slot, and for a slot number outside the table, which callers never pass.
SoundBuffer* SlotBuffer(int32_t slot) {
    const std::vector<SoundBuffer*>& slots = SoundSlotRecord().slots;
    // The negative check comes before the cast, so a negative slot never wraps to a huge index.
    if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(slot)];
}

// Rewinding first makes a buffer that already ran to its end start again from byte 0; flags 0 play
// it once.
int32_t RewindAndPlay(SoundBuffer* buffer) {
    buffer->SetCurrentPosition(0);
    return buffer->Play(0, 0, 0);
}

}  // namespace

int32_t SoundPlay(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    return buffer ? RewindAndPlay(buffer) : EMPTY_SLOT;
}

int32_t SoundPlayLooped(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    // No rewind here, so looping begins wherever the position stands.
    return buffer ? buffer->Play(0, 0, SOUND_PLAY_LOOPING) : EMPTY_SLOT;
}

int32_t SoundStop(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    // The position stays where it stopped: a later SoundPlay rewinds, SoundPlayLooped does not.
    return buffer ? buffer->Stop() : EMPTY_SLOT;
}

// The getters answer what the platform wrote, 0 when it wrote nothing.
int32_t SoundGetPosition(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    uint32_t play = 0;
    uint32_t write = 0;
    buffer->GetCurrentPosition(&play, &write);
    // Only the play cursor is answered; the write cursor is read and dropped.
    return static_cast<int32_t>(play);
}

int32_t SoundSetPosition(int32_t slot, int32_t position) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    // The position is passed on unchecked and the platform's result is dropped, so any slot
    // holding a buffer answers 0.
    buffer->SetCurrentPosition(static_cast<uint32_t>(position));
    return 0;
}

int32_t SoundGetVolume(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    int32_t volume = 0;
    buffer->GetVolume(&volume);
    return volume;
}

int32_t SoundSetVolume(int32_t slot, int32_t volume) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    // Out-of-range values are pulled to the nearest bound rather than refused.
    buffer->SetVolume(std::clamp(volume, SOUND_VOLUME_SILENT, SOUND_VOLUME_FULL));
    return 0;
}

int32_t SoundGetPan(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    int32_t pan = 0;
    buffer->GetPan(&pan);
    return pan;
}

int32_t SoundSetPan(int32_t slot, int32_t pan) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    buffer->SetPan(std::clamp(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT));
    return 0;
}

int32_t SoundGetFrequency(int32_t slot) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    uint32_t frequency = 0;
    buffer->GetFrequency(&frequency);
    return static_cast<int32_t>(frequency);
}

int32_t SoundSetFrequency(int32_t slot, int32_t frequency) {
    SoundBuffer* buffer = SlotBuffer(slot);
    if (!buffer) return EMPTY_SLOT;
    // Unlike volume and pan, frequency is refused, not clamped; comparing in int32 refuses a
    // negative value before the unsigned cast.
    if (frequency < static_cast<int32_t>(SOUND_FREQUENCY_MIN) || frequency > static_cast<int32_t>(SOUND_FREQUENCY_MAX)) {
        return -1;
    }
    buffer->SetFrequency(static_cast<uint32_t>(frequency));
    return 0;
}

int32_t SoundPlayFirstIdle(int32_t first, int32_t count) {
    // Example: the show loads slot 5 with count 3, filling slots 5, 6 and 7, so
    // SoundPlayFirstIdle(5, 3) lets up to three copies sound at once.
    for (int32_t i = first; i < first + count; ++i) {
        SoundBuffer* buffer = SlotBuffer(i);
        // An empty slot ends the search even if a later slot in the range is idle.
        if (!buffer) return EMPTY_SLOT;
        uint32_t status = 0;
        buffer->GetStatus(&status);
        // Status 0 means no status bits set; a status call that writes nothing also leaves 0, and
        // that buffer is played.
        if (status == 0) return RewindAndPlay(buffer);
    }
    // Also reached when count ≤ 0 and the loop never runs.
    return -1;
}
