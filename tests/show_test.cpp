// The program as a whole through the scripted display: start-up, launch decision, show loop, end.
#include "platform/scripted/sound_output_scripted.h"
#include "platform/vga_font.h"
#include "scripted_fixture.h"
#include "show/show.h"
#include "sound/sound.h"
#include "wave_files.h"

#include <cstring>
#include <vector>

namespace {

// Each test starts from the scripted display and particle pool of the base fixture, then clears
// the scripted sound device and the sound state, and writes the five sample files as 200-byte
// waves so the show finds all of them when it loads its samples.
class ShowTest : public ScriptedTest {
protected:
    void SetUp() override {
        ScriptedTest::SetUp();
        ScriptedSoundReset();
        SoundReset();
        for (const char* name : SAMPLE_NAMES) WriteFile(name, WaveFile(SampleBytes(200)));
    }

    // Indexed 0 to 4 as 0a to 0e; the launch-range test rewrites them in that order with sizes
    // that tell them apart.
    static constexpr const char* SAMPLE_NAMES[] = {"0a.wav", "0b.wav", "0c.wav", "0d.wav", "0e.wav"};
    ScratchDirectory scratch;
};

constexpr char ESC[] = "\x1b";

// Copies the frame at the 800 × 600 size every test here assumes.
std::vector<uint32_t> FrameCopy() { return std::vector<uint32_t>(FramePixels(), FramePixels() + 800 * 600); }

// Counts only live particles (life above zero) of the given kind, so slots left over from an
// earlier launch do not count.
int32_t CountKind(int32_t kind) {
    int32_t count = 0;
    for (const Particle& p : Particles().slots) count += p.life > 0 && p.kind == kind;
    return count;
}

// The argument is the count of free slots: 150 must launch nothing and draw no random number,
// while 151 must launch.
TEST_F(ShowTest, LaunchesOnlyAbove150FreeSlots) {
    LaunchIfRoom(150);
    EXPECT_EQ(ScriptedRandomDraws(), 0) << "no draw without a launch";
    EXPECT_EQ(LiveSlots(), 0);
    LaunchIfRoom(151);
    EXPECT_GT(LiveSlots(), 0);
}

// The scripted draw is scaled to r = 3 × draw; the cases sit just either side of r = 1.9 and r =
// 2.2, so Round holds below 1.9, Ring up to 2.2 and Cone above.
TEST_F(ShowTest, ChoosesTheLauncherByR) {
    enum class Launcher { Round, Ring, Cone };
    const struct {
        double draw;   // r is 3 × this
        Launcher expected;
    } cases[] = {
        {0.0, Launcher::Round},   {1.89 / 3, Launcher::Round}, {1.91 / 3, Launcher::Ring},
        {2.19 / 3, Launcher::Ring}, {2.21 / 3, Launcher::Cone}, {0.9999, Launcher::Cone},
    };
    for (const auto& c : cases) {
        // Cleared before each case so the counts and colours below come from this one launch
        // alone.
        ClearParticles();
        ScriptRandom({c.draw});
        LaunchIfRoom(600);
        const int32_t shells = CountKind(KIND_SHELL);
        const bool oneColour = Slot(0).color == Slot(LiveSlots() - 1).color;
        // A ring is told by its 20 shells; otherwise the first and the last live slot share a
        // colour only for a round launch. This reads the last live particle at index LiveSlots() -
        // 1, so it relies on a launch filling slots from 0 with no gaps.
        const Launcher seen = shells == 20 ? Launcher::Ring : (oneColour ? Launcher::Round : Launcher::Cone);
        EXPECT_EQ(seen, c.expected) << "r = " << 3 * c.draw;
    }
}

// The first Esc only leaves the title screen, "a" and space must not end the show, and the Esc at
// 3.0 s starts the ending; the clock must then stop within 20 ms of 3.0 s plus the ending's
// length.
TEST_F(ShowTest, EscEndsTheShowWithCodeZeroAndOtherKeysDoNot) {
    ScriptedSetPresentCost(0.002);
    ScriptKey(0.1, ESC);   // taken by the title screen
    ScriptKey(1.0, "a");
    ScriptKey(1.5, " ");
    ScriptKey(3.0, ESC);
    EXPECT_EQ(RunToEnd(), 0);
    // Each step of the ending sleeps 10 ms and waits for the next refresh, so it takes a refresh.
    const double ending = 301 / SCRIPTED_REFRESH_HZ + 1.0 + 0.8;
    EXPECT_GE(ScriptedClock(), 3.0 + ending - 0.02);
    EXPECT_LT(ScriptedClock(), 3.0 + ending + 0.02);
    EXPECT_EQ(ScriptedTitle(), "Korvalen 2009");
    EXPECT_NE(FindDisplayWindow("Korvalen 2009"), nullptr);
    EXPECT_GT(ScriptedPresents(), 500);
}

// 200 keys and an Esc arrive at once during the show: the queue overflows, the Esc still ends it.
TEST_F(ShowTest, EscAfterABurstOfKeysEndsTheShow) {
    ScriptedSetPresentCost(0.002);
    // Bounds the run, and the check below fails should the show run more than half a second past
    // the expected end of the ending.
    ScriptedSetTimeLimit(30.0);
    ScriptKey(0.1, "t");
    for (int i = 0; i < 200; ++i) ScriptKey(2.0, "k");
    ScriptKey(2.0, ESC);
    EXPECT_EQ(RunToEnd(), 0);
    const double ending = 301 / SCRIPTED_REFRESH_HZ + 1.0 + 0.8;
    EXPECT_LT(ScriptedClock(), 2.0 + ending + 0.5) << "the show ran on after the Esc";
}

// The present hook throws ProgramEnded{-1} on the first frame after 4.0 s, so RunToEnd returns -1
// and the last show frame is still in the pixels.
TEST_F(ShowTest, BottomLineStaysCrispUnderTheShow) {
    ScriptedSetPresentCost(0.002);
    ScriptKey(0.1, "t");
    ScriptKey(4.0, ESC);
    ScriptedOnPresent([] {
        // Stops at the first frame of the ending, when the show's last frame is complete.
        if (ScriptedClock() > 4.0) throw ProgramEnded{-1};
    });
    ASSERT_EQ(RunToEnd(), -1);
    // Rows 585 to 599 are never rewritten: each glyph pixel is yellow, its shadow grey where the
    // yellow does not cover it.
    const struct {
        const char* text;
        int32_t left;
    } lines[] = {{"Wish you a very Happy New Year 2009", 10}, {"ESC -> END", 700}};
    for (const auto& line : lines) {
        const int32_t length = static_cast<int32_t>(std::strlen(line.text));
        // Scans one column past the text's 8 × length so that the shadow of the last glyph column
        // is checked too.
        for (int32_t x = line.left; x < line.left + 8 * length + 1; ++x) {
            for (int32_t y = 585; y < 600; ++y) {
                auto lit = [&](int32_t px, int32_t py) {
                    // Glyph c, bit 0x80 >> col and font row py - 584; for example x = left + 9, y
                    // = 590 gives glyph 1, col 1, row 6. The shadow test calls this with y - 1,
                    // which reaches row 0 at y = 585.
                    const int32_t c = (px - line.left) / 8, col = (px - line.left) % 8, row = py - 584;
                    if (px < line.left || c >= length || row < 0 || row > 15) return false;
                    return (VGA_FONT_8X16[static_cast<unsigned char>(line.text[c])][row] & (0x80 >> col)) != 0;
                };
                if (lit(x, y)) {
                    ASSERT_EQ(PixelAt(x, y), 0x00FFFF00u) << x << "," << y;
                } else if (lit(x - 1, y - 1)) {
                    ASSERT_EQ(PixelAt(x, y), 0x00808080u) << x << "," << y;
                }
            }
        }
    }
}

// Two runs from a full reset with the same script must give identical per-present checksums (sum ×
// 31 + pixel over the whole frame) and identical final frames, so nothing outside the script may
// steer the show.
TEST_F(ShowTest, WholeRunsAreTheSameFrameByFrame) {
    std::vector<uint32_t> lastShowFrame;
    auto run = [&] {
        ScriptedReset();
        ClearParticles();
        ScriptedSetPresentCost(0.0015);
        ScriptKey(0.1, "t");
        ScriptKey(6.0, ESC);
        std::vector<uint32_t> checksums;
        ScriptedOnPresent([&] {
            uint32_t sum = 0;
            for (int32_t i = 0; i < 800 * 600; ++i) sum = sum * 31 + FramePixels()[i];
            checksums.push_back(sum);
            // Keeps the last frame shown before the Esc at 6.0 s.
            if (ScriptedClock() > 5.95 && ScriptedClock() < 6.0) lastShowFrame = FrameCopy();
        });
        EXPECT_EQ(RunToEnd(), 0);
        return std::pair{checksums, FrameCopy()};
    };
    const auto first = run();
    const auto second = run();
    EXPECT_GT(first.first.size(), 1000u);
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
    int32_t lit = 0;
    // Skips row 0 and stops before row 584, where the bottom text begins; a pixel counts as lit
    // when its low 24 bits exceed 0x404040 as a number.
    for (int32_t i = 800; i < 800 * 584; ++i) lit += (lastShowFrame[i] & 0x00FFFFFF) > 0x00404040;
    EXPECT_GT(lit, 100) << "fireworks are on the screen after six seconds";
}

TEST_F(ShowTest, RefusesWithoutMmxOrTrueColour) {
    const struct {
        bool mmx;
        int32_t depth;
    } cases[] = {{false, 32}, {true, 24}, {true, 16}};
    // ScriptedReset is needed per case because SetUp runs once per test. Each case either lacks
    // MMX or has a depth below 32, and each must print the error, wait for the key and start
    // nothing.
    for (const auto& c : cases) {
        ScriptedReset();
        ScriptedSetMmx(c.mmx);
        ScriptedSetDepth(c.depth);
        ScriptKey(0.1, "t");   // leaves the title screen
        ScriptKey(2.0, "q");
        EXPECT_EQ(RunToEnd(), 0);
        ASSERT_EQ(ScriptedPrintedLines().size(), 1u);
        EXPECT_EQ(ScriptedPrintedLines()[0], "Error: only MMX-CPU and true Color!");
        EXPECT_EQ(PixelAt(1, 3), 0x00FFFFFFu) << "'E' stands at the top left, white";
        EXPECT_GE(ScriptedClock(), 2.0) << "waited for the key";
        EXPECT_EQ(LiveSlots(), 0) << "no greeting, no show";
    }
}

// Eight slots come from five created sample buffers and three duplicates (one for slot 4, two for
// slots 6 and 7); the create count holds one buffer more than the five files.
TEST_F(ShowTest, LoadsTheFiveSamplesIntoEightSlotsAndPlaysThemAtLaunches) {
    ScriptKey(0.1, "t");
    ScriptKey(8.0, ESC);   // the first launches come once the greeting has burst, after 5 s
    EXPECT_EQ(RunToEnd(), 0);
    EXPECT_TRUE(ScriptedMessages().empty());
    EXPECT_EQ(TheSoundSlots().slots.size(), 8u);
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::CreateSoundBuffer), 1 + 5);
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::DuplicateSoundBuffer), 1 + 2);
    // Nothing ends a sound on the scripted device, so each of the eight buffers plays at most once.
    EXPECT_GE(ScriptedSoundCallCount(SoundCall::Play), 5);
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0) << "released after the show";
    EXPECT_EQ(ScriptedSoundLiveBuffers(), 0);
}

// Five files of different sizes, so the size of the buffer a launch plays names its file.
TEST_F(ShowTest, EachLaunchRangePlaysItsOwnSamples) {
    // Each rewrite happens after SetUp, so these sizes replace the 200-byte samples before the
    // show loads them.
    const uint32_t bytesOf[] = {202, 204, 206, 208, 210};   // 0a.wav ... 0e.wav
    for (int32_t i = 0; i < 5; ++i) WriteFile(SAMPLE_NAMES[i], WaveFile(SampleBytes(bytesOf[i])));
    const uint32_t A = bytesOf[0], B = bytesOf[1], C = bytesOf[2], D = bytesOf[3], E = bytesOf[4];
    enum class Launcher { Round, Ring, Cone };
    // Indexed by Launcher's value (Round 0, Ring 1, Cone 2), like firstSlot below.
    const double drawFor[] = {0.0, 2.0 / 3, 0.9};   // r = 0, 2, 2.7
    const struct {
        Launcher launcher;
        int32_t busy;     // slots already playing, from the range's first on
        // Round uses slots 0 to 3, Cone 3 to 5 and Ring 5 to 7; a launch plays the first slot in
        // its range that is not busy, or none. For example, Cone with 2 busy marks slots 3 and 4,
        // so slot 5 plays.
        int32_t played;   // slot that starts, -1 for none
    } cases[] = {
        {Launcher::Round, 0, 0}, {Launcher::Round, 1, 1}, {Launcher::Round, 2, 2},
        {Launcher::Round, 3, 3}, {Launcher::Round, 4, -1}, {Launcher::Cone, 0, 3},
        {Launcher::Cone, 1, 4},  {Launcher::Cone, 2, 5},  {Launcher::Cone, 3, -1},
        {Launcher::Ring, 0, 5},  {Launcher::Ring, 1, 6},  {Launcher::Ring, 2, 7},
        {Launcher::Ring, 3, -1},
    };
    const int32_t firstSlot[] = {0, 5, 3};
    bool checked = false;
    ScriptKey(0.1, "t");
    ScriptKey(3.0, ESC);   // ends the run should the checks not
    ScriptedOnPresent([&] {
        // Once past 1.0 s, all cases run within this single present, and the throw then ends the
        // run with -1.
        if (ScriptedClock() < 1.0) return;   // the samples are loaded once the title has gone
        const std::vector<SoundBuffer*>& slots = TheSoundSlots().slots;
        ASSERT_EQ(slots.size(), 8u);
        const uint32_t slotBytes[] = {C, A, B, D, D, E, E, E};
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(ScriptedSoundBuffer(slots[i]).bufferBytes, slotBytes[i]) << "slot " << i;
        for (const auto& c : cases) {
            const int32_t kind = static_cast<int32_t>(c.launcher);
            for (size_t i = 0; i < slots.size(); ++i) {
                const bool busy = static_cast<int32_t>(i) >= firstSlot[kind] &&
                                  static_cast<int32_t>(i) < firstSlot[kind] + c.busy;
                ScriptedSoundSetStatus(slots[i], busy ? SOUND_STATUS_PLAYING : 0);
            }
            const int32_t playsBefore = ScriptedSoundCallCount(SoundCall::Play);
            ClearParticles();
            ScriptRandom({drawFor[kind]});
            LaunchIfRoom(600);
            if (c.played < 0) {
                EXPECT_EQ(ScriptedSoundCallCount(SoundCall::Play), playsBefore) << kind << " busy " << c.busy;
                continue;
            }
            ASSERT_EQ(ScriptedSoundCallCount(SoundCall::Play), playsBefore + 1) << kind << " busy " << c.busy;
            const SoundCallRecord& play = ScriptedSoundCalls().back();
            EXPECT_EQ(play.buffer, ScriptedSoundBuffer(slots[c.played]).id) << kind << " busy " << c.busy;
        }
        checked = true;
        throw ProgramEnded{-1};
    });
    EXPECT_EQ(RunToEnd(), -1);
    EXPECT_TRUE(checked);
}

TEST_F(ShowTest, MissingSampleIsReportedAndTheShowGoesOn) {
    // Slot 0 holds 0c.wav, so round launches lose their first slot; the message names the file,
    // and only four sample buffers are created.
    std::remove("0c.wav");
    ScriptKey(0.1, "t");
    ScriptKey(8.0, ESC);
    EXPECT_EQ(RunToEnd(), 0);
    ASSERT_EQ(ScriptedMessages().size(), 1u);
    EXPECT_EQ(ScriptedMessages()[0].text, "Fehler \n\nbeim laden von 0c.wav.");
    EXPECT_NE(ScriptedMessages()[0].owner, nullptr) << "owned by the display window";
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::CreateSoundBuffer), 1 + 4);
    EXPECT_GE(ScriptedSoundCallCount(SoundCall::Play), 2) << "cones and rings still sound";
}

TEST_F(ShowTest, SampleOfAnotherFormatEndsWithCodeOne) {
    // 0b.wav gets a format other than the one the other files use; loading it ends the program
    // with code 1 before any particle exists, and the device is released.
    WriteFile("0b.wav", WaveFile(SampleBytes(200), {1, 1, 11025, 8}));
    ScriptKey(0.1, "t");
    EXPECT_EQ(RunToEnd(), 1);
    ASSERT_EQ(ScriptedMessages().size(), 1u);
    EXPECT_EQ(ScriptedMessages()[0].text, "Fehler \n\n0b.wav Channels?.");
    EXPECT_EQ(ScriptedSoundLiveDevices(), 0);
    EXPECT_EQ(LiveSlots(), 0) << "the show never started";
}

TEST_F(ShowTest, WithoutASoundDeviceItSaysSoAndEndsAfterAKey) {
    // Device creation fails with -9, so the show reports it, prints the line, waits for the key
    // and loads no sample.
    ScriptedSoundFail(SoundCall::CreateDevice, -9);
    ScriptKey(0.1, "t");
    ScriptKey(2.0, "q");
    EXPECT_EQ(RunToEnd(), 0);
    ASSERT_EQ(ScriptedMessages().size(), 1u);
    EXPECT_EQ(ScriptedMessages()[0].text, "Fehler \n\nbei Create DirectSound-Objekt.");
    ASSERT_EQ(ScriptedPrintedLines().size(), 1u);
    EXPECT_EQ(ScriptedPrintedLines()[0], "Error: no Sound available!");
    EXPECT_GE(ScriptedClock(), 2.0);
    EXPECT_EQ(ScriptedSoundCallCount(SoundCall::CreateSoundBuffer), 0) << "no sample loaded";
}

TEST_F(ShowTest, ClosingTheWindowEndsWithCodeZeroAndReleasesTheSound) {
    const struct {
        const char* when;
        double at;
    } cases[] = {{"title", 0.05}, {"show", 2.0}, {"ending", 4.0}};
    // Each case resets everything, because SetUp runs once per test; the window is closed during
    // the title, the show or the ending, and each run must end within 20 ms of the close with the
    // device and all buffers released.
    for (const auto& c : cases) {
        ScriptedReset();
        ScriptedSoundReset();
        SoundReset();
        ClearParticles();
        ScriptKey(0.1, "t");
        ScriptKey(3.0, ESC);
        ScriptWindowClose(c.at);
        EXPECT_EQ(RunToEnd(), 0) << c.when;
        EXPECT_LT(ScriptedClock(), c.at + 0.02) << c.when;
        EXPECT_EQ(ScriptedSoundLiveDevices(), 0) << c.when;
        EXPECT_EQ(ScriptedSoundLiveBuffers(), 0) << c.when;
    }
}

// Without a display the program exits with 1 before presenting any frame.
TEST_F(ShowTest, EndsWithCodeOneWithoutADisplay) {
    ScriptedSetDisplayAvailable(false);
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(ScriptedPresents(), 0);
}

}  // namespace
