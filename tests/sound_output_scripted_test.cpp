// The scripted sound output device: its record of calls, injected failures and buffer behaviour.
#include "platform/sound_output.h"
#include "platform/scripted/sound_output_scripted.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

// For comparing and printing records in expectations; found by lookup from gtest and std::vector.
bool operator==(const SoundCallRecord& a, const SoundCallRecord& b) {
    return a.call == b.call && a.buffer == b.buffer && a.result == b.result && a.args[0] == b.args[0] &&
           a.args[1] == b.args[1] && a.args[2] == b.args[2];
}

void PrintTo(const SoundCallRecord& r, std::ostream* os) {
    *os << SoundCallName(r.call) << "(buffer " << r.buffer << "; " << r.args[0] << ", " << r.args[1] << ", "
        << r.args[2] << ") -> " << r.result;
}

namespace {

// Builds a PCM format whose derived fields agree. blockAlign is the bytes in one frame, and the
// byte rate is the rate times that, so Pcm(2, 16, 22050) gives blockAlign 4 and 88200 bytes per
// second.
SoundFormat Pcm(uint16_t channels, uint16_t bits, uint32_t rate) {
    // The product is computed in int before the cast, so 2 channels of 24 bits still gives 6 and
    // nothing wraps.
    const auto blockAlign = static_cast<uint16_t>(channels * bits / 8);
    return {SOUND_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

// These flags go into every secondary buffer that Make creates. The call log records them as the
// first argument of CreateSoundBuffer.
constexpr uint32_t SECONDARY_FLAGS =
    SOUND_BUFFER_STATIC | SOUND_BUFFER_CTRL_FREQUENCY | SOUND_BUFFER_CTRL_PAN | SOUND_BUFFER_CTRL_VOLUME;
// At 8-bit mono one frame is one byte. So BYTES bytes hold BYTES frames, and a fresh buffer is
// filled with the 0x80 silence byte, as the later tests read back.
const SoundFormat MONO_8 = Pcm(1, 8, 11025);
constexpr uint32_t BYTES = 1000;

// Each test starts from a cleared scripted state, so call logs, live counts and pending failures
// from earlier tests cannot leak in.
class ScriptedSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset must come before the device is created. A reset afterwards would wipe the
        // CreateDevice record that the call-log test expects first, and would drop the device from
        // the live count.
        ScriptedSoundReset();
        ASSERT_EQ(CreateSoundOutputDevice(&device), SOUND_OK);
    }

    // It uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. On failure the test goes on and gets a null buffer.
    SoundBuffer* Make(uint32_t bytes = BYTES) {
        SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer({sizeof(SoundBufferDesc), SECONDARY_FLAGS, bytes, 0, &MONO_8, {}}, &buffer),
                  SOUND_OK);
        return buffer;
    }

    SoundOutputDevice* device = nullptr;
};

// Buffer ids in the log count up from 0 in creation order: primary 0, sound 1, copy 2. Calls made
// on the device itself carry the id -1.
TEST_F(ScriptedSoundTest, RecordsEveryCallInOrderWithItsArguments) {
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, SOUND_COOPERATIVE_PRIORITY), SOUND_OK);
    SoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer({sizeof(SoundBufferDesc), SOUND_BUFFER_PRIMARY, 0, 0, nullptr, {}}, &primary),
              SOUND_OK);
    ASSERT_EQ(primary->SetFormat(Pcm(2, 16, 22050)), SOUND_OK);
    SoundBuffer* sound = Make();
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    // A 300-byte lock at offset 900 of a 1000-byte buffer wraps. It hands back bytes 900 to 999
    // and then 0 to 199, which is why Unlock is logged with sizes 100 and 200.
    ASSERT_EQ(sound->Lock(900, 300, &region1, &size1, &region2, &size2, 0), SOUND_OK);
    ASSERT_EQ(sound->Unlock(region1, size1, region2, size2), SOUND_OK);
    SoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(sound, &copy), SOUND_OK);
    ASSERT_EQ(copy->SetVolume(-700), SOUND_OK);
    ASSERT_EQ(copy->SetPan(-2500), SOUND_OK);
    ASSERT_EQ(copy->SetFrequency(13000), SOUND_OK);
    ASSERT_EQ(copy->SetCurrentPosition(40), SOUND_OK);
    ASSERT_EQ(copy->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    uint32_t status = 0, play = 0, write = 0, frequency = 0;
    int32_t volume = 0, pan = 0;
    ASSERT_EQ(copy->GetStatus(&status), SOUND_OK);
    ASSERT_EQ(copy->GetCurrentPosition(&play, &write), SOUND_OK);
    ASSERT_EQ(copy->GetVolume(&volume), SOUND_OK);
    ASSERT_EQ(copy->GetPan(&pan), SOUND_OK);
    ASSERT_EQ(copy->GetFrequency(&frequency), SOUND_OK);
    ASSERT_EQ(copy->Stop(), SOUND_OK);
    // Release returns the references left, and 0 means the duplicate is gone. The original keeps
    // working, as its SetVolume is still logged against buffer 1.
    EXPECT_EQ(copy->Release(), 0u);
    // 1 is above full volume, so the range check refuses it. Even a refused call is logged, with
    // its error as the result.
    EXPECT_EQ(sound->SetVolume(1), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);

    // GetStatus logs the flags it handed back, so the record carries the playing and looping bits
    // that Play set.
    const uint32_t looping = SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING;
    // CreateSoundBuffer logs flags, bytes and the new buffer's id. SetFormat logs rate, channels
    // and bits, and DuplicateSoundBuffer logs the source and new ids. The getters log what they
    // returned, so both cursors read 40 straight after SetCurrentPosition and Play.
    const std::vector<SoundCallRecord> expected = {
        {SoundCall::CreateDevice, -1, {0, 0, 0}, SOUND_OK},
        {SoundCall::SetCooperativeLevel, -1, {SOUND_COOPERATIVE_PRIORITY, 0, 0}, SOUND_OK},
        {SoundCall::CreateSoundBuffer, -1, {SOUND_BUFFER_PRIMARY, 0, 0}, SOUND_OK},
        {SoundCall::SetFormat, 0, {22050, 2, 16}, SOUND_OK},
        {SoundCall::CreateSoundBuffer, -1, {SECONDARY_FLAGS, BYTES, 1}, SOUND_OK},
        {SoundCall::Lock, 1, {900, 300, 0}, SOUND_OK},
        {SoundCall::Unlock, 1, {100, 200, 0}, SOUND_OK},
        {SoundCall::DuplicateSoundBuffer, -1, {1, 2, 0}, SOUND_OK},
        {SoundCall::SetVolume, 2, {-700, 0, 0}, SOUND_OK},
        {SoundCall::SetPan, 2, {-2500, 0, 0}, SOUND_OK},
        {SoundCall::SetFrequency, 2, {13000, 0, 0}, SOUND_OK},
        {SoundCall::SetCurrentPosition, 2, {40, 0, 0}, SOUND_OK},
        {SoundCall::Play, 2, {SOUND_PLAY_LOOPING, 0, 0}, SOUND_OK},
        {SoundCall::GetStatus, 2, {looping, 0, 0}, SOUND_OK},
        {SoundCall::GetCurrentPosition, 2, {40, 40, 0}, SOUND_OK},
        {SoundCall::GetVolume, 2, {-700, 0, 0}, SOUND_OK},
        {SoundCall::GetPan, 2, {-2500, 0, 0}, SOUND_OK},
        {SoundCall::GetFrequency, 2, {13000, 0, 0}, SOUND_OK},
        {SoundCall::Stop, 2, {0, 0, 0}, SOUND_OK},
        {SoundCall::BufferRelease, 2, {0, 0, 0}, SOUND_OK},
        {SoundCall::SetVolume, 1, {1, 0, 0}, SOUND_ERROR_INVALID_CALL},
        {SoundCall::BufferRelease, 1, {0, 0, 0}, SOUND_OK},
        {SoundCall::BufferRelease, 0, {0, 0, 0}, SOUND_OK},
        {SoundCall::DeviceRelease, -1, {0, 0, 0}, SOUND_OK},
    };
    EXPECT_EQ(ScriptedSoundCalls(), expected);
    // One BufferRelease is logged for each of the three buffers.
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::BufferRelease), 3);
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 0);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
}

// A failed call returns the chosen code, is recorded with it and changes nothing; the calls around it work.
TEST_F(ScriptedSoundTest, InjectedFailuresHitTheChosenCallOnly) {
    SoundBuffer* sound = Make();
    // The injected failure is spent by the next Play only. The Stop before it is untouched, and
    // the Play after it succeeds.
    ScriptedSoundFail(SoundCall::Play, SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->Stop(), SOUND_OK);
    EXPECT_EQ(sound->Play(0, 0, 0), SOUND_ERROR_INVALID_CALL);
    // A status still 0 shows the failed Play changed no state.
    EXPECT_EQ(ScriptedSoundBuffer(sound).status, 0u);
    EXPECT_EQ(ScriptedSoundCalls().back().result, SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->Play(0, 0, 0), SOUND_OK);

    // Counting from this call, the second SetVolume fails. So -100 succeeds, -200 fails, and -300
    // succeeds again.
    ScriptedSoundFailNth(SoundCall::SetVolume, 2, SOUND_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(sound->SetVolume(-100), SOUND_OK);
    EXPECT_EQ(sound->SetVolume(-200), SOUND_ERROR_OUT_OF_MEMORY);
    // The failed -200 left the earlier -100 in place.
    EXPECT_EQ(ScriptedSoundBuffer(sound).volume, -100);
    EXPECT_EQ(sound->SetVolume(-300), SOUND_OK);

    ScriptedSoundFail(SoundCall::Lock, SOUND_ERROR_INVALID_CALL);
    // Both outputs are preset to non-empty values so the checks prove that a failed Lock clears
    // them.
    void* region = &region;
    uint32_t size = 1;
    EXPECT_EQ(sound->Lock(0, 10, &region, &size, nullptr, nullptr, 0), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(region, nullptr);
    EXPECT_EQ(size, 0u);

    ScriptedSoundFail(SoundCall::CreateSoundBuffer, SOUND_ERROR_OUT_OF_MEMORY);
    ScriptedSoundFail(SoundCall::DuplicateSoundBuffer, SOUND_ERROR_OUT_OF_MEMORY);
    // The output is preset to a live buffer so the checks prove that failed creation and
    // duplication write null.
    SoundBuffer* other = sound;
    EXPECT_EQ(device->CreateSoundBuffer({sizeof(SoundBufferDesc), SECONDARY_FLAGS, BYTES, 0, &MONO_8, {}}, &other),
              SOUND_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(device->DuplicateSoundBuffer(sound, &other), SOUND_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(other, nullptr);
    // Only the buffer from Make is alive, because neither failed call created anything.
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 1);
}

TEST_F(ScriptedSoundTest, DeviceCreationCanFail) {
    // Resetting here drops the fixture's device from the live count, so the count checked below
    // starts at zero.
    ScriptedSoundReset();
    ScriptedSoundFail(SoundCall::CreateDevice, SOUND_ERROR_NO_DEVICE);
    // The output is preset to a non-null pointer so the check proves the failure writes null.
    SoundOutputDevice* failed = device;
    EXPECT_EQ(CreateSoundOutputDevice(&failed), SOUND_ERROR_NO_DEVICE);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
    // The injected failure was used up by the first attempt, so this one succeeds.
    EXPECT_EQ(CreateSoundOutputDevice(&failed), SOUND_OK);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 1);
}

// The duplicate of a duplicate is built to show that sharing points back to the first buffer, not
// to the copy it was made from.
TEST_F(ScriptedSoundTest, LockRegionsAreTheBytesDuplicatesShare) {
    SoundBuffer* sound = Make();
    SoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(sound, &copy), SOUND_OK);
    SoundBuffer* copyOfCopy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(copy, &copyOfCopy), SOUND_OK);

    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    // A 10-byte lock at BYTES - 4 gives bytes 996 to 999 and then bytes 0 to 5.
    ASSERT_EQ(sound->Lock(BYTES - 4, 10, &region1, &size1, &region2, &size2, 0), SOUND_OK);
    ASSERT_EQ(size1, 4u);
    ASSERT_EQ(size2, 6u);
    std::memset(region1, 0x11, size1);
    std::memset(region2, 0x22, size2);

    const ScriptedBufferState state = ScriptedSoundBuffer(copyOfCopy);
    EXPECT_EQ(state.samples, ScriptedSoundBuffer(sound).samples);
    // sharesWith names the first buffer's id even for the second-level copy.
    EXPECT_EQ(state.sharesWith, ScriptedSoundBuffer(sound).id);
    EXPECT_EQ(state.samples[BYTES - 1], 0x11);
    EXPECT_EQ(state.samples[5], 0x22);
    // Byte 6 was outside the lock, so it keeps the silence value a new 8-bit buffer starts with.
    EXPECT_EQ(state.samples[6], 0x80);   // 8-bit silence

    ASSERT_EQ(sound->SetCurrentPosition(500), SOUND_OK);
    ASSERT_EQ(sound->Play(0, 0, 0), SOUND_OK);
    // Position and play status belong to each buffer, so the copy still reads 0 after the original
    // was moved and played.
    EXPECT_EQ(ScriptedSoundBuffer(copy).position, 0u);
    EXPECT_EQ(ScriptedSoundBuffer(copy).status, 0u);
}

TEST_F(ScriptedSoundTest, SplitLocksGiveTwoRegionsInPlace) {
    SoundBuffer* sound = Make();
    // From the cases, a split caps the first region at 30 bytes and returns the rest as a second
    // region directly after it.
    ScriptedSoundSplitLocks(30);
    struct Case {
        uint32_t offset;
        uint32_t bytes;
        uint32_t first;
        uint32_t second;
        uint32_t secondAt;
    };
    // In the first row, 100 bytes at 100 give 30 bytes at 100 and 70 bytes at 130. In the wrapping
    // row, 40 bytes at 990 give 10 bytes at the end and 30 from the start, so the wrap split wins
    // over the 30-byte cap.
    const Case cases[] = {
        {100, 100, 30, 70, 130},   // split in place
        {100, 20, 20, 0, 0},       // short enough for one region
        {990, 40, 10, 30, 0},      // wraps: split at the end as usual
    };
    // The sample pointer is read once. Every lock must return pointers into these same bytes.
    const uint8_t* bytes = ScriptedSoundBuffer(sound).samples;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
        void* region1 = nullptr;
        void* region2 = nullptr;
        uint32_t size1 = 0, size2 = 0;
        ASSERT_EQ(sound->Lock(c.offset, c.bytes, &region1, &size1, &region2, &size2, 0), SOUND_OK);
        EXPECT_EQ(region1, bytes + c.offset);
        EXPECT_EQ(size1, c.first);
        EXPECT_EQ(size2, c.second);
        EXPECT_EQ(region2, c.second > 0 ? bytes + c.secondAt : nullptr);
    }
}

// The same checks as the SDL device, so that code tested here is refused there for the same reasons.
TEST_F(ScriptedSoundTest, RefusesWhatTheRealDeviceRefuses) {
    SoundBuffer* sound = Make();
    // Pcm(2, 24, 22050) has 24-bit samples, which CreateSoundBuffer refuses as a bad format.
    SoundFormat wide = Pcm(2, 24, 22050);
    SoundBuffer* none = nullptr;
    void* region = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(device->CreateSoundBuffer({sizeof(SoundBufferDesc), SECONDARY_FLAGS, BYTES, 0, &wide, {}}, &none),
              SOUND_ERROR_BAD_FORMAT);
    // A size of 0 bytes is refused as an invalid call, not as a bad format.
    EXPECT_EQ(device->CreateSoundBuffer({sizeof(SoundBufferDesc), SECONDARY_FLAGS, 0, 0, &MONO_8, {}}, &none),
              SOUND_ERROR_INVALID_CALL);
    // Offset BYTES is one past the last byte, and BYTES + 1 bytes is more than the buffer holds.
    EXPECT_EQ(sound->Lock(BYTES, 1, &region, &size, nullptr, nullptr, 0), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->Lock(0, BYTES + 1, &region, &size, nullptr, nullptr, 0), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->Lock(BYTES - 1, 2, &region, &size, nullptr, nullptr, 0), SOUND_ERROR_INVALID_CALL);  // no room
    EXPECT_EQ(sound->SetCurrentPosition(BYTES), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->SetPan(SOUND_PAN_RIGHT + 1), SOUND_ERROR_INVALID_CALL);
    EXPECT_EQ(sound->SetFrequency(SOUND_FREQUENCY_MIN - 1), SOUND_ERROR_INVALID_CALL);
    // SetFormat is refused on a secondary buffer. The SDL tests accept it only on the primary.
    EXPECT_EQ(sound->SetFormat(MONO_8), SOUND_ERROR_INVALID_CALL);
    // The refused setters left the defaults in place: pan 0 and the format's own rate as the
    // frequency.
    EXPECT_EQ(ScriptedSoundBuffer(sound).pan, 0);
    EXPECT_EQ(ScriptedSoundBuffer(sound).frequency, MONO_8.samplesPerSec);
}

TEST_F(ScriptedSoundTest, TestsCanSetTheStatusABufferReads) {
    SoundBuffer* sound = Make();
    ASSERT_EQ(sound->Play(0, 0, SOUND_PLAY_LOOPING), SOUND_OK);
    // The set status replaces what GetStatus reports, even right after a looping Play. Setting 0
    // clears it again.
    ScriptedSoundSetStatus(sound, SOUND_STATUS_BUFFER_LOST);
    uint32_t status = 0;
    ASSERT_EQ(sound->GetStatus(&status), SOUND_OK);
    EXPECT_EQ(status, SOUND_STATUS_BUFFER_LOST);
    ScriptedSoundSetStatus(sound, 0);
    ASSERT_EQ(sound->GetStatus(&status), SOUND_OK);
    EXPECT_EQ(status, 0u);
}

TEST_F(ScriptedSoundTest, ReleasedBuffersStayInspectableAndRefuseCalls) {
    SoundBuffer* sound = Make();
    SoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(sound, &copy), SOUND_OK);
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 2);
    // Release returns 0 and lowers the live count, yet the record stays readable with 0
    // references.
    EXPECT_EQ(sound->Release(), 0u);
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 1);
    EXPECT_EQ(ScriptedSoundBuffer(sound).references, 0u);
    // The copy still sees the shared bytes after the original's release.
    EXPECT_EQ(ScriptedSoundBuffer(copy).samples[0], 0x80);   // the shared bytes live on with the copy

    EXPECT_EQ(sound->Play(0, 0, 0), SOUND_ERROR_INVALID_CALL);
    SoundBuffer* late = nullptr;
    EXPECT_EQ(device->DuplicateSoundBuffer(sound, &late), SOUND_ERROR_INVALID_CALL);
    // For a null buffer the state read back has id -1.
    EXPECT_EQ(ScriptedSoundBuffer(nullptr).id, -1);

    // Reset empties the log and both live counts.
    ScriptedSoundReset();
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 0);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
    EXPECT_TRUE(ScriptedSoundCalls().empty());
}

}  // namespace
