// Loading WAVE samples into sound slots, with copies that share the samples.
#include "platform/riff_reader.h"
#include "sound/sound.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t WAVE_FORM = FourCC('W', 'A', 'V', 'E');
constexpr uint32_t DATA_CHUNK = FourCC('d', 'a', 't', 'a');
constexpr int32_t FORMAT_RECORD_BYTES = 18;
constexpr uint32_t PCM_FORMAT_BYTES = 16;   // a format chunk shorter than this cannot describe PCM
constexpr uint32_t BUFFER_DESC_SIZE = 36;
// Static buffer, frequency, pan and volume control, sounding without the focus.
constexpr uint32_t SAMPLE_BUFFER_FLAGS = SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_FREQUENCY | SOUND_BUFFER_CTRL_PAN |
                                         SOUND_BUFFER_CTRL_VOLUME | SOUND_BUFFER_GLOBAL_FOCUS;

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Little32(const uint8_t* p) { return static_cast<uint32_t>(Little16(p)) | static_cast<uint32_t>(Little16(p + 2)) << 16; }

// The format record as it lies in the file; bytes the file does not hold read as 0.
SoundFormat ReadFormat(RiffFile* file) {
    uint8_t bytes[FORMAT_RECORD_BYTES] = {};
    RiffRead(file, bytes, FORMAT_RECORD_BYTES);
    return SoundFormat{Little16(bytes),      Little16(bytes + 2),  Little32(bytes + 4), Little32(bytes + 8),
                       Little16(bytes + 12), Little16(bytes + 14), Little16(bytes + 16)};
}

// The text after the file name for the first field that differs from the output format, or null.
const char* FormatMismatch(const SoundFormat& read, const SoundFormat& wanted) {
    if (read.formatTag != SOUND_FORMAT_PCM) return " hat kein PCM-Format!";
    if (read.channels != wanted.channels) return " Channels?";
    if (read.samplesPerSec != wanted.samplesPerSec) return " Samplingrate?";
    if (read.bitsPerSample != wanted.bitsPerSample) return " Bits / Sample?";
    return nullptr;
}

// Bytes of one frame of all channels; the format has passed the comparisons, so it is the device's.
uint32_t FrameBytes(const SoundFormat& format) { return std::max(1u, format.channels * format.bitsPerSample / 8u); }

int32_t CannotLoad(RiffFile* file, const char* fileName) {
    if (file != nullptr) RiffClose(file);
    SoundErrorBox((std::string("beim laden von ") + fileName).c_str(), 0);
    return -1;
}

// Reads the sample bytes straight into the buffer, in at most two reads.
int32_t FillBuffer(SoundBuffer* buffer, RiffFile* file, uint32_t bytes) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t size1 = 0;
    uint32_t size2 = 0;
    const SoundResult result = buffer->Lock(0, bytes, &region1, &size1, &region2, &size2, 0);
    if (result != SOUND_OK) {
        RiffClose(file);
        SoundErrorBox("kann Soundbuffer nicht benutzen", 0);
        return result;
    }
    if (region1 != nullptr) RiffRead(file, region1, static_cast<int32_t>(size1));
    if (region2 != nullptr) RiffRead(file, region2, static_cast<int32_t>(size2));
    buffer->Unlock(region1, size1, region2, size2);
    RiffClose(file);
    return 0;
}

}  // namespace

// A file without a WAVE form, one that ends before a whole format record or holds no data chunk,
// or less than one frame of sample bytes, is refused like a file that cannot be opened: the device
// makes no buffer smaller than a frame, and that must not end the program. A data chunk that states
// more bytes than the file holds gives a buffer of the bytes that are there.
int32_t SoundLoadWave(SoundBuffer*& target, const char* fileName) {
    SoundDevice& sound = SoundDeviceRecord();
    RiffFile* file = RiffOpen(fileName);
    if (file == nullptr) return CannotLoad(file, fileName);
    ChunkInfo riff{};
    riff.formType = WAVE_FORM;
    if (RiffDescend(file, &riff, nullptr, RIFF_FIND_RIFF) != RIFF_OK) return CannotLoad(file, fileName);
    ChunkInfo chunk{};
    if (RiffDescend(file, &chunk, &riff, RIFF_DESCEND_HERE) != RIFF_OK || RiffBytesLeft(file) < PCM_FORMAT_BYTES) {
        return CannotLoad(file, fileName);
    }
    const SoundFormat format = ReadFormat(file);
    if (const char* mismatch = FormatMismatch(format, sound.primaryFormat)) {
        RiffClose(file);
        SoundShutdown();
        SoundErrorBox((std::string(fileName) + mismatch).c_str(), 1);
    }
    RiffAscend(file, &chunk);
    chunk.id = DATA_CHUNK;
    if (RiffDescend(file, &chunk, &riff, RIFF_FIND_CHUNK) != RIFF_OK) return CannotLoad(file, fileName);
    const uint32_t bytes = std::min(chunk.size, RiffBytesLeft(file));
    if (bytes < FrameBytes(format)) return CannotLoad(file, fileName);

    const SoundBufferDesc desc{BUFFER_DESC_SIZE, SAMPLE_BUFFER_FLAGS, bytes, 0, &format, {}};
    if (sound.device == nullptr || sound.device->CreateSoundBuffer(desc, &target) != SOUND_OK) {
        target = nullptr;
        RiffClose(file);
        SoundErrorBox("kann Soundpuffer nicht erzeugen", 0);
        SoundShutdown();
        EndProgram(1);
    }
    return FillBuffer(target, file, bytes);
}

int32_t SoundLoad(int32_t slot, const char* fileName, int32_t count) {
    if (slot < 0 || count < 1) return -1;
    std::vector<SoundBuffer*>& slots = SoundSlotRecord().slots;
    const size_t last = static_cast<size_t>(slot) + static_cast<size_t>(count) - 1;
    if (last >= slots.size()) slots.resize(last + 1, nullptr);
    auto empty = [&](size_t i) {
        if (slots[i] == nullptr) return;
        slots[i]->Release();
        slots[i] = nullptr;
    };
    empty(slot);
    int32_t result = SoundLoadWave(slots[slot], fileName);
    for (size_t i = last; i > static_cast<size_t>(slot) && result == 0; --i) {
        empty(i);
        result = SoundDeviceRecord().device->DuplicateSoundBuffer(slots[slot], &slots[i]);
        if (result != 0) slots[i] = nullptr;
    }
    return result;
}
