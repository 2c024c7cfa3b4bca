// The scripted sound output device: plays nothing, records every call and fails on request.
// See sound_output_scripted.h for what tests can see and steer.
#include "platform/scripted/sound_output_scripted.h"

#include <algorithm>
#include <memory>

namespace {

// Used as the buffer field in the records of calls made on the device itself.
constexpr int32_t DEVICE_ID = -1;
constexpr int32_t NO_BUFFER = -1;
// 8-bit PCM samples are unsigned with their midpoint at 0x80. Wider samples are silent at 0.
constexpr uint8_t SILENCE_8_BIT = 0x80;

struct PendingFailure {
    SoundCall call;
    int32_t callsLeft;   // this many more calls of the kind, the last one failing
    SoundResult code;
};

class ScriptedBuffer;
class ScriptedDevice;

// Replaced whole by ScriptedSoundReset.
struct Script {
    std::vector<SoundCallRecord> calls;
    std::vector<PendingFailure> failures;
    // Buffers are never removed before a reset. Ids and the pointers given out therefore stay
    // valid, even for released buffers.
    std::vector<std::unique_ptr<ScriptedBuffer>> buffers;   // index is the buffer's id
    std::vector<std::unique_ptr<ScriptedDevice>> devices;
    uint32_t splitLocksAt = 0;
};

Script script;

// Returns `result` unchanged, so each call can end with `return Record(...)`.
SoundResult Record(SoundCall call, int32_t buffer, SoundResult result, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
    script.calls.push_back({call, buffer, {a, b, c}, result});
    return result;
}

// SOUND_OK unless a failure was asked for this call.
SoundResult InjectedFailure(SoundCall call) {
    // Each call counts down every pending failure of its kind. A failure that reaches 0 sets the
    // result, and a later entry in the list wins a tie. For example, ScriptedSoundFailNth(Lock, 3,
    // code) lets two Locks pass and fails the third. Finished entries are then dropped.
    SoundResult result = SOUND_OK;
    for (PendingFailure& failure : script.failures)
        if (failure.call == call && --failure.callsLeft == 0) result = failure.code;
    auto done = [](const PendingFailure& failure) { return failure.callsLeft <= 0; };
    script.failures.erase(std::remove_if(script.failures.begin(), script.failures.end(), done), script.failures.end());
    return result;
}

// Both bounds are inclusive. Taking int64 lets the int32 and uint32 setters compare without
// wrapping.
bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

class ScriptedBuffer final : public SoundBuffer {
public:
    // The primary buffer has no samples and reads as playing and looping from the start. frequency
    // starts at the format's rate, and a null desc.format leaves the format zeroed.
    ScriptedBuffer(int32_t id, const SoundBufferDesc& desc, std::shared_ptr<std::vector<uint8_t>> samples,
                   int32_t sharesWith) : samples_(std::move(samples)) {
        state_.id = id;
        state_.flags = desc.flags;
        state_.bufferBytes = desc.bufferBytes;
        state_.primary = (desc.flags & SOUND_BUFFER_PRIMARY) != 0;
        state_.format = desc.format ? *desc.format : SoundFormat{};
        state_.samples = samples_ ? samples_->data() : nullptr;
        state_.status = state_.primary ? SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING : 0;
        state_.position = 0;
        state_.volume = SOUND_VOLUME_FULL;
        state_.pan = 0;
        state_.frequency = state_.format.samplesPerSec;
        state_.references = 1;
        state_.sharesWith = sharesWith;
    }

    ScriptedBufferState& State() { return state_; }
    const std::shared_ptr<std::vector<uint8_t>>& Samples() const { return samples_; }

    // Valid only on the primary buffer. An injected failure is checked first and leaves the stored
    // format unchanged.
    SoundResult SetFormat(const SoundFormat& format) override {
        SoundResult result = Check(SoundCall::SetFormat);
        if (result == SOUND_OK && !state_.primary) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK && !IsPlayableFormat(format)) result = SOUND_ERROR_BAD_FORMAT;
        if (result == SOUND_OK) state_.format = format;
        return Record(SoundCall::SetFormat, state_.id, result, format.samplesPerSec, format.channels,
                      format.bitsPerSample);
    }

    // The outputs are cleared first, so every failure leaves nullptr and 0. SplitLockRange turns
    // offset and bytes into the sizes of the two parts, and a false result fails the call.
    SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1, void** region2,
                     uint32_t* size2, uint32_t flags) override {
        if (region1) *region1 = nullptr;
        if (size1) *size1 = 0;
        if (region2) *region2 = nullptr;
        if (size2) *size2 = 0;
        SoundResult result = Check(SoundCall::Lock);
        uint32_t first = 0;
        uint32_t second = 0;
        if (result == SOUND_OK && (state_.primary || !region1 || !size1 ||
                                   !SplitLockRange(state_.bufferBytes, offset, bytes, &first, &second)))
            result = SOUND_ERROR_INVALID_CALL;
        // A wrapped second part starts at byte 0 of the buffer.
        uint8_t* secondStart = state_.samples;
        // Example with split locks at 100: a lock of 300 bytes at offset 0 that does not wrap
        // becomes 100 bytes at offset 0, then 200 bytes starting at byte 100.
        if (result == SOUND_OK && second == 0 && script.splitLocksAt > 0 && first > script.splitLocksAt) {
            second += first - script.splitLocksAt;
            first = script.splitLocksAt;
            secondStart = state_.samples + offset + first;
        }
        // region2 and size2 are required only when there is a second part.
        if (result == SOUND_OK && second > 0 && (!region2 || !size2)) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK) {
            *region1 = state_.samples + offset;
            *size1 = first;
            if (second > 0) {
                *region2 = secondStart;
                *size2 = second;
            }
        }
        return Record(SoundCall::Lock, state_.id, result, offset, bytes, flags);
    }

    // Only the sizes are recorded. Nothing is copied, since Lock handed out pointers straight into
    // the buffer's bytes.
    SoundResult Unlock(void*, uint32_t size1, void*, uint32_t size2) override {
        SoundResult result = Check(SoundCall::Unlock);
        if (result == SOUND_OK && state_.primary) result = SOUND_ERROR_INVALID_CALL;
        return Record(SoundCall::Unlock, state_.id, result, size1, size2);
    }

    // The play position argument is ignored. The primary buffer keeps its status.
    SoundResult Play(uint32_t, uint32_t priority, uint32_t flags) override {
        const SoundResult result = Check(SoundCall::Play);
        if (result == SOUND_OK && !state_.primary)
            state_.status = SOUND_STATUS_PLAYING | (flags & SOUND_PLAY_LOOPING ? SOUND_STATUS_LOOPING : 0);
        return Record(SoundCall::Play, state_.id, result, flags, priority);
    }

    SoundResult Stop() override {
        const SoundResult result = Check(SoundCall::Stop);
        if (result == SOUND_OK && !state_.primary) state_.status = 0;
        return Record(SoundCall::Stop, state_.id, result);
    }

    SoundResult GetStatus(uint32_t* status) override {
        SoundResult result = Check(SoundCall::GetStatus);
        if (result == SOUND_OK && !status) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK) *status = state_.status;
        return Record(SoundCall::GetStatus, state_.id, result, result == SOUND_OK ? state_.status : 0);
    }

    // Both cursors get the same stored position. Either pointer may be null.
    SoundResult GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        SoundResult result = Check(SoundCall::GetCurrentPosition);
        if (result == SOUND_OK && state_.primary) result = SOUND_ERROR_INVALID_CALL;
        const uint32_t given = result == SOUND_OK ? state_.position : 0;
        if (result == SOUND_OK && playCursor) *playCursor = given;
        if (result == SOUND_OK && writeCursor) *writeCursor = given;
        return Record(SoundCall::GetCurrentPosition, state_.id, result, given, given);
    }

    SoundResult SetCurrentPosition(uint32_t position) override {
        SoundResult result = Check(SoundCall::SetCurrentPosition);
        if (result == SOUND_OK && (state_.primary || position >= state_.bufferBytes)) result = SOUND_ERROR_INVALID_CALL;
        // Rounds down to a whole block. With blockAlign 4, position 10 is stored as 8.
        if (result == SOUND_OK) state_.position = position / state_.format.blockAlign * state_.format.blockAlign;
        return Record(SoundCall::SetCurrentPosition, state_.id, result, position);
    }

    SoundResult GetVolume(int32_t* volume) override { return Get(SoundCall::GetVolume, state_.volume, volume); }
    SoundResult GetPan(int32_t* pan) override { return Get(SoundCall::GetPan, state_.pan, pan); }
    SoundResult GetFrequency(uint32_t* frequency) override {
        return Get(SoundCall::GetFrequency, state_.frequency, frequency);
    }

    SoundResult SetVolume(int32_t volume) override {
        return Set(SoundCall::SetVolume, state_.volume, volume, SOUND_VOLUME_SILENT, SOUND_VOLUME_FULL);
    }
    SoundResult SetPan(int32_t pan) override {
        return Set(SoundCall::SetPan, state_.pan, pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT);
    }
    SoundResult SetFrequency(uint32_t frequency) override {
        return Set(SoundCall::SetFrequency, state_.frequency, frequency, SOUND_FREQUENCY_MIN, SOUND_FREQUENCY_MAX);
    }

    // References stop at 0, but each further Release is still recorded. The buffer stays
    // inspectable.
    uint32_t Release() override {
        if (state_.references > 0) --state_.references;
        Record(SoundCall::BufferRelease, state_.id, SOUND_OK, state_.references);
        return state_.references;
    }

private:
    // A released buffer refuses every call; otherwise an injected failure, if any.
    SoundResult Check(SoundCall call) const {
        // A released buffer does not count down pending failures, since InjectedFailure is not
        // reached.
        return state_.references == 0 ? SOUND_ERROR_INVALID_CALL : InjectedFailure(call);
    }

    template <typename T>
    SoundResult Get(SoundCall call, T value, T* out) {
        SoundResult result = Check(call);
        if (result == SOUND_OK && (state_.primary || !out)) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK) *out = value;
        return Record(call, state_.id, result, result == SOUND_OK ? value : 0);
    }

    template <typename T>
    SoundResult Set(SoundCall call, T& field, T value, T low, T high) {
        SoundResult result = Check(call);
        if (result == SOUND_OK && (state_.primary || !InRange(value, low, high))) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK) field = value;
        return Record(call, state_.id, result, value);
    }

    ScriptedBufferState state_{};
    std::shared_ptr<std::vector<uint8_t>> samples_;
};

// The id of `buffer` if it is one of the script's buffers, else -1.
int32_t IdOf(const SoundBuffer* buffer) {
    for (const auto& candidate : script.buffers)
        if (candidate.get() == buffer) return candidate->State().id;
    return NO_BUFFER;
}

int32_t AddBuffer(const SoundBufferDesc& desc, std::shared_ptr<std::vector<uint8_t>> samples, int32_t sharesWith) {
    // The id is the vector's size before the push, so ids match indexes.
    const auto id = static_cast<int32_t>(script.buffers.size());
    script.buffers.push_back(std::make_unique<ScriptedBuffer>(id, desc, std::move(samples), sharesWith));
    return id;
}

// Reached only after the description passed CheckSoundBufferDesc.
std::shared_ptr<std::vector<uint8_t>> SilentSamples(const SoundBufferDesc& desc) {
    if (desc.flags & SOUND_BUFFER_PRIMARY) return nullptr;
    const uint8_t silence = desc.format->bitsPerSample == 8 ? SILENCE_8_BIT : 0;
    return std::make_shared<std::vector<uint8_t>>(desc.bufferBytes, silence);
}

class ScriptedDevice final : public SoundOutputDevice {
public:
    SoundResult SetCooperativeLevel(WindowHandle, uint32_t level) override {
        return Record(SoundCall::SetCooperativeLevel, DEVICE_ID, Check(SoundCall::SetCooperativeLevel), level);
    }

    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** buffer) override {
        if (buffer) *buffer = nullptr;
        SoundResult result = Check(SoundCall::CreateSoundBuffer);
        if (result == SOUND_OK && !buffer) result = SOUND_ERROR_INVALID_CALL;
        if (result == SOUND_OK) result = CheckSoundBufferDesc(desc);
        int32_t id = NO_BUFFER;
        if (result == SOUND_OK) {
            id = AddBuffer(desc, SilentSamples(desc), NO_BUFFER);
            *buffer = script.buffers[id].get();
        }
        return Record(SoundCall::CreateSoundBuffer, DEVICE_ID, result, desc.flags, desc.bufferBytes, id);
    }

    // The original's id is looked up before the failure check, so the record names it even when
    // the call fails. A primary or released original is refused.
    SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) override {
        if (duplicate) *duplicate = nullptr;
        const int32_t originalId = IdOf(original);
        SoundResult result = Check(SoundCall::DuplicateSoundBuffer);
        if (result == SOUND_OK && (!duplicate || originalId == NO_BUFFER)) result = SOUND_ERROR_INVALID_CALL;
        ScriptedBuffer* source = result == SOUND_OK ? script.buffers[originalId].get() : nullptr;
        if (source && (source->State().primary || source->State().references == 0)) result = SOUND_ERROR_INVALID_CALL;
        int32_t id = NO_BUFFER;
        if (result == SOUND_OK) {
            const ScriptedBufferState& from = source->State();
            // `from` lives in a heap-allocated buffer, so the format pointer stays valid while
            // AddBuffer grows the vector of unique_ptrs.
            const SoundBufferDesc desc{sizeof(SoundBufferDesc), from.flags, from.bufferBytes, 0, &from.format, {}};
            // sharesWith always names the first buffer of the chain. A duplicate of a duplicate of
            // buffer 2 records 2.
            const int32_t root = from.sharesWith == NO_BUFFER ? from.id : from.sharesWith;
            // The duplicate shares the same sample vector, so writes through either Lock are seen
            // by both.
            id = AddBuffer(desc, source->Samples(), root);
            ScriptedBufferState& copy = script.buffers[id]->State();
            // Volume, pan and frequency are copied. Status and position start fresh, at 0, from
            // the constructor.
            copy.volume = from.volume;
            copy.pan = from.pan;
            copy.frequency = from.frequency;
            *duplicate = script.buffers[id].get();
        }
        return Record(SoundCall::DuplicateSoundBuffer, DEVICE_ID, result, originalId, id);
    }

    uint32_t Release() override {
        if (references_ > 0) --references_;
        Record(SoundCall::DeviceRelease, DEVICE_ID, SOUND_OK, references_);
        return references_;
    }

    bool Live() const { return references_ > 0; }

private:
    SoundResult Check(SoundCall call) const { return references_ == 0 ? SOUND_ERROR_INVALID_CALL : InjectedFailure(call); }

    uint32_t references_ = 1;
};

}  // namespace

// Each successful call makes a new device, and injected CreateDevice failures count down here.
SoundResult CreateSoundOutputDevice(SoundOutputDevice** device) {
    if (device) *device = nullptr;
    SoundResult result = InjectedFailure(SoundCall::CreateDevice);
    if (result == SOUND_OK && !device) result = SOUND_ERROR_INVALID_CALL;
    if (result == SOUND_OK) {
        script.devices.push_back(std::make_unique<ScriptedDevice>());
        *device = script.devices.back().get();
    }
    return Record(SoundCall::CreateDevice, DEVICE_ID, result);
}

const char* SoundCallName(SoundCall call) {
    // The names are in enum order. The static_assert ties the array's length to the last
    // enumerator.
    static const char* const NAMES[] = {
        "CreateDevice", "SetCooperativeLevel", "CreateSoundBuffer", "DuplicateSoundBuffer", "DeviceRelease",
        "SetFormat", "Lock", "Unlock", "Play", "Stop", "GetStatus", "GetCurrentPosition", "SetCurrentPosition",
        "GetVolume", "SetVolume", "GetPan", "SetPan", "GetFrequency", "SetFrequency", "BufferRelease",
    };
    static_assert(sizeof NAMES / sizeof NAMES[0] == static_cast<size_t>(SoundCall::BufferRelease) + 1);
    return NAMES[static_cast<size_t>(call)];
}

void ScriptedSoundReset() { script = Script{}; }

void ScriptedSoundFail(SoundCall call, SoundResult code) { ScriptedSoundFailNth(call, 1, code); }

void ScriptedSoundFailNth(SoundCall call, int32_t nth, SoundResult code) {
    // An nth of 0 or below is ignored.
    if (nth > 0) script.failures.push_back({call, nth, code});
}

void ScriptedSoundSplitLocks(uint32_t firstBytes) { script.splitLocksAt = firstBytes; }

const std::vector<SoundCallRecord>& ScriptedSoundCalls() { return script.calls; }

int32_t ScriptedSoundCallCount(SoundCall call) {
    return static_cast<int32_t>(std::count_if(script.calls.begin(), script.calls.end(),
                                              [call](const SoundCallRecord& record) { return record.call == call; }));
}

// Returns a copy. An unknown pointer gives id -1 with every other field zeroed.
ScriptedBufferState ScriptedSoundBuffer(const SoundBuffer* buffer) {
    const int32_t id = IdOf(buffer);
    if (id != NO_BUFFER) return script.buffers[id]->State();
    ScriptedBufferState unknown{};
    unknown.id = NO_BUFFER;
    return unknown;
}

// Writes the status directly, without recording a call and without any injected failure.
void ScriptedSoundSetStatus(SoundBuffer* buffer, uint32_t status) {
    const int32_t id = IdOf(buffer);
    if (id != NO_BUFFER) script.buffers[id]->State().status = status;
}

int32_t ScriptedSoundLiveBuffers() {
    return static_cast<int32_t>(std::count_if(script.buffers.begin(), script.buffers.end(),
                                              [](const auto& buffer) { return buffer->State().references > 0; }));
}

int32_t ScriptedSoundLiveDevices() {
    return static_cast<int32_t>(std::count_if(script.devices.begin(), script.devices.end(),
                                              [](const auto& device) { return device->Live(); }));
}
