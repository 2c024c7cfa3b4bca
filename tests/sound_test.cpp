// The sound module through the scripted sound device: opening, the error box, loading, playback.
#include "platform/scripted/display_scripted.h"
#include "platform/scripted/sound_output_scripted.h"
#include "scripted_fixture.h"
#include "sound/sound.h"
#include "wave_files.h"

#include <string>

namespace {

constexpr SoundResult FAILURE = -77;
// The address of this otherwise unused int gives a unique, non-null handle, so the tests can check
// that SoundInit's owner reaches the message box unchanged.
int ownerWindowTag;
WindowHandle const OWNER = &ownerWindowTag;

class SoundTest : public ScriptedTest {
protected:
    // The base fixture is set up first, then the scripted device and the sound module are reset,
    // so each test starts with no device, no buffers and an empty call record.
    void SetUp() override {
        ScriptedTest::SetUp();
        ScriptedSoundReset();
        SoundReset();
    }

    // Sets 2 channels, 11025 Hz and 8 bits before SoundInit, which then must return 0; most tests
    // build on this opened device.
    static void OpenShowFormat() {
        SoundSetFormat(2, 11025, 8);
        ASSERT_EQ(SoundInit(OWNER), 0);
    }

    // Gives the exact text the module's box shows: "Fehler ", two newlines, the given text, then a
    // full stop.
    static std::string Box(const std::string& text) { return "Fehler \n\n" + text + "."; }

    // Reads the newest recorded box; callers expect at least one box to have been shown.
    static const RecordedMessage& LastMessage() { return ScriptedMessages().back(); }

    // Runs `load` and returns the exit code it ended the program with, or -1000 when it returned.
    template <typename Load>
    static int32_t ExitCodeOf(Load load) {
        // The scripted program end throws ProgramEnded instead of exiting, so the loader's fatal
        // paths can be observed; -1000 lies outside every code these tests expect.
        try {
            load();
        } catch (const ProgramEnded& ended) {
            return ended.code;
        }
        return -1000;
    }

    // Indexes the slot table directly, so the slot must not exceed UpperBound().
    static SoundBuffer* SlotBuffer(int32_t slot) { return TheSoundSlots().slots[static_cast<size_t>(slot)]; }
    // The highest valid slot index, one less than the table size.
    static int32_t UpperBound() { return static_cast<int32_t>(TheSoundSlots().slots.size()) - 1; }

    // As a fixture member it is built before SetUp and destroyed after the test, once per test.
    ScratchDirectory scratch;
};

// --- the device -------------------------------------------------------------------------------

TEST_F(SoundTest, EachFailingStepOfInitShowsItsBoxAndReturnsItsCode) {
    // Each case makes one step of SoundInit fail. Only a failed CreateDevice leaves no device
    // behind, because the later steps fail after the device already exists.
    const struct {
        SoundCall call;
        const char* text;
        bool deviceStays;
    } cases[] = {
        {SoundCall::CreateDevice, "bei Create DirectSound-Objekt", false},
        {SoundCall::SetCooperativeLevel, "bei SetCooperativeLevel", true},
        {SoundCall::CreateSoundBuffer, "bei Create DirectSoundPuffer", true},
        {SoundCall::SetFormat, "kann Ausgabeformat nicht setzen", true},
    };
    for (const auto& c : cases) {
        // SetUp runs once per test, so each case resets everything again; clearing the messages
        // lets the size check count only this case's box.
        ScriptedReset();
        ScriptedSoundReset();
        SoundReset();
        // The injected code must come back from SoundInit unchanged, and FAILURE differs from both
        // 0 and -1.
        ScriptedSoundFail(c.call, FAILURE);
        EXPECT_EQ(SoundInit(OWNER), FAILURE) << c.text;
        ASSERT_EQ(ScriptedMessages().size(), 1u) << c.text;
        EXPECT_EQ(LastMessage().text, Box(c.text));
        EXPECT_EQ(LastMessage().caption, "Sonobox");
        EXPECT_EQ(LastMessage().owner, OWNER);
        EXPECT_EQ(TheSoundDevice().device != nullptr, c.deviceStays) << c.text;
        EXPECT_EQ(TheSoundDevice().primaryBuffer, nullptr) << "no primary buffer is kept after " << c.text;
    }
}

// The format follows from the three values given: blockAlign = 2 channels × 8 bits / 8 = 2, and
// avgBytesPerSec = 11025 × 2 = 22050.
TEST_F(SoundTest, InitOpensThePrimaryBufferInTheRecordedFormat) {
    OpenShowFormat();
    const SoundFormat& f = ScriptedSoundBuffer(TheSoundDevice().primaryBuffer).format;
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 11025u);
    EXPECT_EQ(f.bitsPerSample, 8);
    EXPECT_EQ(f.blockAlign, 2);
    EXPECT_EQ(f.avgBytesPerSec, 22050u);
    // Index 1 means the cooperative level is the second platform call SoundInit makes.
    EXPECT_EQ(ScriptedSoundCalls()[1].call, SoundCall::SetCooperativeLevel);
    EXPECT_EQ(ScriptedSoundCalls()[1].args[0], SOUND_COOPERATIVE_PRIORITY);
    EXPECT_TRUE(ScriptedSoundBuffer(TheSoundDevice().primaryBuffer).primary);
}

// After SoundReset with no SoundSetFormat, the primary format defaults to 2 × 16 bits, so
// blockAlign is 4 and 22050 × 4 = 88200 bytes per second.
TEST_F(SoundTest, InitWithoutAFormatUsesStereoSixteenBitAt22050) {
    ASSERT_EQ(SoundInit(OWNER), 0);
    const SoundFormat& f = TheSoundDevice().primaryFormat;
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.avgBytesPerSec, 88200u);
}

// blockAlign is channels × bits / 8 rounded half to even. For example, 1 × 12 / 8 = 1.5 gives 2, 3
// × 12 / 8 = 4.5 gives 4, and 1 × 4 / 8 = 0.5 gives 0. Bytes per second is then rate × blockAlign:
// 8000 × 2 = 16000, 8000 × 4 = 32000, and 0.
TEST_F(SoundTest, BlockAlignRoundsHalvesToEven) {
    const struct {
        int32_t channels, rate, bits;
        uint16_t blockAlign;
        uint32_t bytesPerSecond;
    } cases[] = {
        {2, 11025, 8, 2, 22050}, {2, 22050, 16, 4, 88200}, {1, 8000, 12, 2, 16000},
        {3, 8000, 12, 4, 32000}, {1, 8000, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SoundSetFormat(c.channels, c.rate, c.bits);
        EXPECT_EQ(TheSoundDevice().primaryFormat.blockAlign, c.blockAlign) << c.bits << " bits, " << c.channels;
        EXPECT_EQ(TheSoundDevice().primaryFormat.avgBytesPerSec, c.bytesPerSecond);
        EXPECT_EQ(TheSoundDevice().primaryFormat.extraSize, 0);
    }
}

// Mode 1 ends the program with code 1 after showing the box, while modes 0 and 2 return. Before
// SoundInit the box has no owner.
TEST_F(SoundTest, ErrorBoxReturnsUnlessFatal) {
    SoundErrorBox("vorher", 0);
    EXPECT_EQ(LastMessage().text, "Fehler \n\nvorher.");
    EXPECT_EQ(LastMessage().owner, nullptr) << "no owner before SoundInit";
    EXPECT_EQ(ExitCodeOf([] { SoundErrorBox("x", 2); }), -1000);
    EXPECT_EQ(ExitCodeOf([] { SoundErrorBox("schlimm", 1); }), 1);
    EXPECT_EQ(LastMessage().text, "Fehler \n\nschlimm.");
}

// Without SoundInit, shutdown makes no platform call. After a load into slots 0 and 1, it releases
// the slot buffers in slot order, then the primary buffer, then the device.
TEST_F(SoundTest, ShutdownReleasesSlotsThenPrimaryThenDevice) {
    EXPECT_EQ(SoundShutdown(), 0) << "before SoundInit it releases nothing";
    EXPECT_EQ(ScriptedSoundCalls().size(), 0u);
    OpenShowFormat();
    WriteFile("a.wav", WaveFile(SampleBytes(64)));
    SoundLoad(0, "a.wav", 2);
    // Only the calls made by SoundShutdown are examined from here on.
    const size_t before = ScriptedSoundCalls().size();
    EXPECT_EQ(SoundShutdown(), 0);
    std::vector<SoundCall> released;
    std::vector<int32_t> ids;
    for (size_t i = before; i < ScriptedSoundCalls().size(); ++i) {
        released.push_back(ScriptedSoundCalls()[i].call);
        ids.push_back(ScriptedSoundCalls()[i].buffer);
    }
    EXPECT_EQ(released, (std::vector<SoundCall>{SoundCall::BufferRelease, SoundCall::BufferRelease,
                                                 SoundCall::BufferRelease, SoundCall::DeviceRelease}));
    EXPECT_LT(ids[0], ids[1]) << "slot 0's buffer first, then its copy in slot 1";
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 0);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
    EXPECT_EQ(UpperBound(), 1) << "the table keeps its size";
}

// --- loading ----------------------------------------------------------------------------------

TEST_F(SoundTest, LoadsTheDataChunkBytesExactly) {
    // The 13-byte LIST chunk carries one pad byte, so the data chunk is found only if the loader
    // skips 14 bytes rather than 13.
    OpenShowFormat();
    const std::vector<uint8_t> samples = SampleBytes(301);
    std::vector<uint8_t> chunks;
    PutChunk(chunks, "fmt ", FormatChunkData({}));
    PutChunk(chunks, "LIST", std::vector<uint8_t>(13, 'x'));   // odd size, padded
    PutChunk(chunks, "data", samples);
    WriteFile("list.wav", RiffWave(chunks));
    // With the lock split at 100, the 301 bytes must be copied into both regions for the
    // comparison below to match.
    ScriptedSoundSplitLocks(100);   // the bytes arrive in two regions
    EXPECT_EQ(SoundLoad(0, "list.wav", 1), 0);
    const ScriptedBufferState state = ScriptedSoundBuffer(SlotBuffer(0));
    ASSERT_EQ(state.bufferBytes, 301u);
    EXPECT_EQ(std::vector<uint8_t>(state.samples, state.samples + 301), samples);
    EXPECT_EQ(state.flags, 0x80E2u);
    // The loaded buffer's format matches the 11025 Hz set by OpenShowFormat.
    EXPECT_EQ(state.format.samplesPerSec, 11025u);
}

// Slot 3 with count 2 grows the table to slot 4 even though the file is missing, and both slots
// stay null with no copy attempted.
TEST_F(SoundTest, MissingFileIsReportedAndLeavesItsSlotsEmpty) {
    OpenShowFormat();
    EXPECT_EQ(SoundLoad(3, "0c.wav", 2), -1);
    EXPECT_EQ(LastMessage().text, Box("beim laden von 0c.wav"));
    EXPECT_EQ(UpperBound(), 4);
    EXPECT_EQ(SlotBuffer(3), nullptr);
    EXPECT_EQ(SlotBuffer(4), nullptr);
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::DuplicateSoundBuffer), 0);
}

// The four tests run in order and stop at the first difference; the device is shut down first.
TEST_F(SoundTest, WrongFormatEndsTheProgramWithTheFirstDifference) {
    // Each case is checked in this order: the PCM tag first, then channels, then rate, then bits.
    // The second case fails on all four but reports only the tag. The last case differs only in
    // bits, 16 against 8.
    const struct {
        WaveFormatFields fields;
        const char* text;
    } cases[] = {
        {{3, 2, 11025, 8}, " hat kein PCM-Format!"},
        {{3, 1, 22050, 16}, " hat kein PCM-Format!"},
        {{1, 1, 22050, 16}, " Channels?"},
        {{1, 2, 22050, 16}, " Samplingrate?"},
        {{1, 2, 11025, 16}, " Bits / Sample?"},
    };
    for (const auto& c : cases) {
        ScriptedSoundReset();
        SoundReset();
        OpenShowFormat();
        WriteFile("odd.wav", WaveFile(SampleBytes(40), c.fields));
        EXPECT_EQ(ExitCodeOf([] { SoundLoad(2, "odd.wav", 1); }), 1) << c.text;
        EXPECT_EQ(LastMessage().text, Box(std::string("odd.wav") + c.text));
        // The device is gone before the box ends the program.
        EXPECT_EQ(ScriptedSoundLiveDevices(), 0) << "shut down before the box";
        // The one CreateSoundBuffer call is the primary buffer's, so no slot buffer was made.
        EXPECT_EQ(ScriptedSoundCallCount(SoundCall::CreateSoundBuffer), 1) << "only the primary buffer";
    }
}

// Loading slot s with count n makes slots s to s + n - 1. Loading 0 with count 1 stays within the
// table (upper bound 1), 3 with count 2 reaches 4, and 5 with count 3 reaches 7, leaving slots 1
// and 2 null.
TEST_F(SoundTest, LoadGrowsTheTableAndCopiesHighestSlotFirst) {
    OpenShowFormat();
    WriteFile("s.wav", WaveFile(SampleBytes(50)));
    EXPECT_EQ(SoundLoad(0, "s.wav", 1), 0);
    EXPECT_EQ(UpperBound(), 1) << "count 1 grows nothing";
    EXPECT_EQ(SoundLoad(3, "s.wav", 2), 0);
    EXPECT_EQ(UpperBound(), 4);
    EXPECT_EQ(SoundLoad(5, "s.wav", 3), 0);
    EXPECT_EQ(UpperBound(), 7);
    EXPECT_EQ(SlotBuffer(1), nullptr);
    EXPECT_EQ(SlotBuffer(2), nullptr);
    const int32_t original = ScriptedSoundBuffer(SlotBuffer(5)).id;
    // Slot 6's copy has the higher id, so it was made after slot 7's.
    EXPECT_GT(ScriptedSoundBuffer(SlotBuffer(6)).id, ScriptedSoundBuffer(SlotBuffer(7)).id) << "7 copied before 6";
    for (int32_t copy : {6, 7}) {
        const ScriptedBufferState state = ScriptedSoundBuffer(SlotBuffer(copy));
        EXPECT_EQ(state.sharesWith, original);
        EXPECT_EQ(state.samples, ScriptedSoundBuffer(SlotBuffer(5)).samples);
    }
}

// Reloading slots 3 and 4 leaves the old original and copy with no references. Three buffers stay
// live: the primary and the new pair.
TEST_F(SoundTest, ReloadReleasesTheBuffersItReplaces) {
    OpenShowFormat();
    WriteFile("s.wav", WaveFile(SampleBytes(50)));
    SoundLoad(3, "s.wav", 2);
    SoundBuffer* oldOriginal = SlotBuffer(3);
    SoundBuffer* oldCopy = SlotBuffer(4);
    SoundLoad(3, "s.wav", 2);
    EXPECT_NE(SlotBuffer(3), oldOriginal);
    EXPECT_EQ(ScriptedSoundBuffer(oldOriginal).references, 0u);
    EXPECT_EQ(ScriptedSoundBuffer(oldCopy).references, 0u);
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 1 + 2) << "the primary buffer and the new pair";
}

// The first duplicate, for slot 7, succeeds and the second, for slot 6, fails. The load returns
// the failing code, keeps slot 7 and shows no box.
TEST_F(SoundTest, FailedCopyStopsTheCopiesWithoutABox) {
    OpenShowFormat();
    WriteFile("s.wav", WaveFile(SampleBytes(50)));
    ScriptedSoundFailNth(SoundCall::DuplicateSoundBuffer, 2, FAILURE);
    EXPECT_EQ(SoundLoad(5, "s.wav", 3), FAILURE);
    EXPECT_NE(SlotBuffer(7), nullptr);
    EXPECT_EQ(SlotBuffer(6), nullptr);
    EXPECT_TRUE(ScriptedMessages().empty());
}

// When Lock fails, a box is shown and the failing code is returned. The created buffer stays in
// slot 0 unfilled, and slot 1 gets no copy.
TEST_F(SoundTest, FailedLockKeepsTheUnfilledBufferAndMakesNoCopies) {
    OpenShowFormat();
    WriteFile("s.wav", WaveFile(SampleBytes(50)));
    ScriptedSoundFail(SoundCall::Lock, FAILURE);
    EXPECT_EQ(SoundLoad(0, "s.wav", 2), FAILURE);
    EXPECT_EQ(LastMessage().text, Box("kann Soundbuffer nicht benutzen"));
    EXPECT_NE(SlotBuffer(0), nullptr);
    EXPECT_EQ(SlotBuffer(1), nullptr);
}

// A slot buffer that cannot be created is fatal: the device is shut down and the program ends with
// code 1.
TEST_F(SoundTest, BufferThatCannotBeMadeEndsTheProgram) {
    OpenShowFormat();
    WriteFile("s.wav", WaveFile(SampleBytes(50)));
    ScriptedSoundFail(SoundCall::CreateSoundBuffer, FAILURE);
    EXPECT_EQ(ExitCodeOf([] { SoundLoad(0, "s.wav", 1); }), 1);
    EXPECT_EQ(LastMessage().text, Box("kann Soundpuffer nicht erzeugen"));
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
}

// Broken files never crash the loader: each ends in a box and a defined result.
TEST_F(SoundTest, BrokenFilesHaveADefinedOutcome) {
    // Stated sizes larger than the file are cut down to the bytes present: the huge size yields
    // 100 bytes and the stated 1000 yields 10. Data shorter than one 2-byte frame of the opened
    // format is refused.
    const std::vector<uint8_t> good = WaveFile(SampleBytes(100));
    std::vector<uint8_t> hugeData;
    PutChunk(hugeData, "fmt ", FormatChunkData({}));
    PutChunk(hugeData, "data", SampleBytes(100), 0xFFFFFFFF);
    std::vector<uint8_t> shortData;
    PutChunk(shortData, "fmt ", FormatChunkData({}));
    PutChunk(shortData, "data", SampleBytes(10), 1000);
    std::vector<uint8_t> noData;
    PutChunk(noData, "fmt ", FormatChunkData({}));
    std::vector<uint8_t> emptyData;
    PutChunk(emptyData, "fmt ", FormatChunkData({}));
    PutChunk(emptyData, "data", {});
    std::vector<uint8_t> oneByteData;
    PutChunk(oneByteData, "fmt ", FormatChunkData({}));
    PutChunk(oneByteData, "data", SampleBytes(1));
    std::vector<uint8_t> oneByteLeft;
    PutChunk(oneByteLeft, "fmt ", FormatChunkData({}));
    PutChunk(oneByteLeft, "data", SampleBytes(1), 100);
    oneByteLeft.pop_back();   // the pad byte: the file ends one byte into the samples
    std::vector<uint8_t> hugeFormat;
    PutChunk(hugeFormat, "fmt ", FormatChunkData({}), 0xFFFFFFFF);
    PutChunk(hugeFormat, "data", SampleBytes(100));
    std::vector<uint8_t> notWave = good;
    // copy_n takes 4 characters, so the terminator of "AVI " is not written and only the form type
    // at bytes 8 to 11 changes.
    std::copy_n("AVI ", 4, notWave.begin() + 8);
    std::vector<uint8_t> noFormat;
    PutChunk(noFormat, "data", std::vector<uint8_t>(100, 0x80));

    // The cuts at 30 and 40 bytes end inside the headers. The cut at 60 keeps 16 sample bytes,
    // which puts the samples of the good file at byte 44.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;        // -1000: the program ended
        uint32_t loadedBytes;  // when loaded
    } cases[] = {
        {"huge data size", RiffWave(hugeData), 0, 100},
        {"data shorter than stated", RiffWave(shortData), 0, 10},
        {"no data chunk", RiffWave(noData), -1, 0},
        {"empty data chunk", RiffWave(emptyData), -1, 0},
        {"data less than a frame", RiffWave(oneByteData), -1, 0},
        {"less than a frame of the stated data", RiffWave(oneByteLeft), -1, 0},
        {"huge format size", RiffWave(hugeFormat), -1, 0},
        {"not a WAVE form", notWave, -1, 0},
        {"plain text", {'h', 'e', 'l', 'l', 'o'}, -1, 0},
        {"empty file", {}, -1, 0},
        {"cut in the format chunk", std::vector<uint8_t>(good.begin(), good.begin() + 30), -1, 0},
        {"cut in the data header", std::vector<uint8_t>(good.begin(), good.begin() + 40), -1, 0},
        {"cut in the samples", std::vector<uint8_t>(good.begin(), good.begin() + 60), 0, 16},
        {"no format chunk", RiffWave(noFormat), -1000, 0},   // the samples read as a format: no PCM
    };
    for (const auto& c : cases) {
        ScriptedReset();
        ScriptedSoundReset();
        SoundReset();
        OpenShowFormat();
        WriteFile("broken.wav", c.bytes);
        // result keeps -1000 when SoundLoad never returns, because the program ended.
        int32_t result = -1000;
        const int32_t exit = ExitCodeOf([&] { result = SoundLoad(0, "broken.wav", 1); });
        // An ended program is checked only by its exit code: no result or slot is left to compare.
        if (c.result == -1000) {
            EXPECT_EQ(exit, 1) << c.name;
            continue;
        }
        EXPECT_EQ(result, c.result) << c.name;
        if (c.result == -1) {
            EXPECT_EQ(LastMessage().text, Box("beim laden von broken.wav")) << c.name;
            EXPECT_EQ(SlotBuffer(0), nullptr) << c.name;
        } else {
            EXPECT_EQ(ScriptedSoundBuffer(SlotBuffer(0)).bufferBytes, c.loadedBytes) << c.name;
        }
    }
}

// --- playback ---------------------------------------------------------------------------------

class PlaybackTest : public SoundTest {
protected:
    // Every playback test starts with one buffer in slot 0 and an original with two copies in
    // slots 5 to 7.
    void SetUp() override {
        SoundTest::SetUp();
        OpenShowFormat();
        WriteFile("s.wav", WaveFile(SampleBytes(64)));
        SoundLoad(0, "s.wav", 1);
        SoundLoad(5, "s.wav", 3);   // slots 5 to 7; 1 to 4 stay empty
    }

    // Forces the scripted status of a slot's buffer, so playing, lost and looping states can be
    // set without timing.
    static void SetStatus(int32_t slot, uint32_t status) { ScriptedSoundSetStatus(SlotBuffer(slot), status); }
    static uint32_t Status(int32_t slot) { return ScriptedSoundBuffer(SlotBuffer(slot)).status; }
};

// The scan of slots 5 to 7 passes the playing slot 5 and starts slot 6 from position 0, although
// its position was set to 10. Slot 7 is left untouched.
TEST_F(PlaybackTest, FirstIdleStartsTheFirstIdleBufferFromTheStart) {
    SetStatus(5, SOUND_STATUS_PLAYING);
    SoundSetPosition(6, 10);
    EXPECT_EQ(SoundPlayFirstIdle(5, 3), 0);
    EXPECT_EQ(Status(6), SOUND_STATUS_PLAYING);
    EXPECT_EQ(ScriptedSoundBuffer(SlotBuffer(6)).position, 0u);
    EXPECT_EQ(Status(7), 0u);
}

// A lost buffer counts as busy. Reaching an empty slot ends the scan with -1, as does a count of
// 0, and no Play call is made.
TEST_F(PlaybackTest, FirstIdleRefusesBusyLostAndEmptySlots) {
    SetStatus(5, SOUND_STATUS_PLAYING);
    SetStatus(6, SOUND_STATUS_BUFFER_LOST);
    SetStatus(7, SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    SetStatus(0, SOUND_STATUS_PLAYING);
    const int32_t plays = ScriptedSoundCallCount(SoundCall::Play);
    EXPECT_EQ(SoundPlayFirstIdle(5, 3), -1) << "all busy or lost";
    EXPECT_EQ(SoundPlayFirstIdle(0, 4), -1) << "slot 1 is empty";
    EXPECT_EQ(SoundPlayFirstIdle(1, 1), -1);
    EXPECT_EQ(SoundPlayFirstIdle(5, 0), -1);
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::Play), plays) << "nothing started";
    // Once slot 0 is idle it is started at once, so the scan ends before the empty slot.
    SetStatus(0, 0);   // its sound ended
    EXPECT_EQ(SoundPlayFirstIdle(0, 4), 0) << "slot 0 is idle, so the empty slot 1 is never reached";
}

// Every operation on empty slot 2 returns -1 without any platform call. All eleven calls run while
// the initializer list is built, before the loop checks them.
TEST_F(PlaybackTest, EmptySlotAnswersMinusOneToEveryOperation) {
    const int32_t calls = static_cast<int32_t>(ScriptedSoundCalls().size());
    for (int32_t result : {SoundPlay(2), SoundPlayLooped(2), SoundStop(2), SoundGetPosition(2),
                           SoundSetPosition(2, 4), SoundGetVolume(2), SoundSetVolume(2, -5), SoundGetPan(2),
                           SoundSetPan(2, 5), SoundGetFrequency(2), SoundSetFrequency(2, 22050)}) {
        EXPECT_EQ(result, -1);
    }
    EXPECT_EQ(static_cast<int32_t>(ScriptedSoundCalls().size()), calls) << "no platform call";
}

// Volume is clamped to -10000 to 0 and pan to -10000 to 10000. A frequency outside 100 to 100000
// is refused with -1 and the previous value is kept: after 99 the value is still 100, and after 0
// it is still 100000.
TEST_F(PlaybackTest, SettersClampAndFrequencyOutOfRangeIsRefused) {
    const struct {
        int32_t asked, volume;
    } volumes[] = {{500, 0}, {-20000, -10000}, {-300, -300}};
    for (const auto& v : volumes) {
        EXPECT_EQ(SoundSetVolume(0, v.asked), 0);
        EXPECT_EQ(SoundGetVolume(0), v.volume) << v.asked;
    }
    const struct {
        int32_t asked, pan;
    } pans[] = {{12000, 10000}, {-12000, -10000}, {-50, -50}};
    for (const auto& p : pans) {
        EXPECT_EQ(SoundSetPan(0, p.asked), 0);
        EXPECT_EQ(SoundGetPan(0), p.pan) << p.asked;
    }
    const struct {
        int32_t asked, result, frequency;
    } frequencies[] = {{100, 0, 100}, {99, -1, 100}, {100000, 0, 100000}, {100001, -1, 100000}, {0, -1, 100000}};
    for (const auto& f : frequencies) {
        EXPECT_EQ(SoundSetFrequency(0, f.asked), f.result) << f.asked;
        EXPECT_EQ(SoundGetFrequency(0), f.frequency) << f.asked;
    }
}

// Looped play starts from the current position, 20, and Stop keeps that position. SoundPlay
// rewinds to 0 before playing, so the position reads 0 even when Play fails.
TEST_F(PlaybackTest, PlayRewindsAndLoopedPlayDoesNot) {
    SoundSetPosition(0, 20);
    EXPECT_EQ(SoundPlayLooped(0), 0);
    EXPECT_EQ(Status(0), SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    EXPECT_EQ(SoundGetPosition(0), 20);
    EXPECT_EQ(SoundStop(0), 0);
    EXPECT_EQ(SoundGetPosition(0), 20) << "Stop does not rewind";
    ScriptedSoundFail(SoundCall::Play, FAILURE);
    EXPECT_EQ(SoundPlay(0), FAILURE);
    EXPECT_EQ(SoundGetPosition(0), 0);
}

}  // namespace
