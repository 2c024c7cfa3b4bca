// The three launchers: how many particles, where, how fast, which colours, in which order of draws.
#include "particles/launchers.h"
#include "platform/scripted/sound_output_scripted.h"
#include "scripted_fixture.h"
#include "sound/sound.h"
#include "wave_files.h"

#include <cmath>
#include <set>

namespace {

using LaunchersTest = ScriptedTest;

constexpr double PI = 3.14159265358979323846;

// Speed is the length of the velocity vector.
double Speed(const Particle& p) { return std::hypot(p.vx, p.vy); }
// Angle in degrees from rightward toward downward, in [0, 360).
double AngleDegrees(const Particle& p) {
    // Because y grows downward, straight up is vy < 0, vx = 0, which gives -90 and is wrapped to
    // 270.
    const double a = std::atan2(p.vy, p.vx) * 180 / PI;
    return a < 0 ? a + 360 : a;
}
int32_t Red(uint32_t c) { return (c >> 16) & 0xFF; }
int32_t Blue(uint32_t c) { return c & 0xFF; }

// The first draw sets the count: the cases fit 150 - floor(75 × draw), so 0 gives 150, 40/75 gives
// 110 and 74.5/75 gives 150 - 74 = 76.
TEST_F(LaunchersTest, RoundBurstCountFollowsItsStartingCount) {
    const struct {
        double draw;
        int32_t placed;
    } cases[] = {{74.5 / 75, 76}, {0.0, 150}, {40.0 / 75, 110}};
    for (const auto& c : cases) {
        ClearParticles();
        ScriptRandom({c.draw});
        LaunchRoundBurst();
        EXPECT_EQ(LiveSlots(), c.placed);
    }
}

TEST_F(LaunchersTest, RoundBurstsStayInTheirRanges) {
    for (int launch = 0; launch < 200; ++launch) {
        ClearParticles();
        const int64_t before = ScriptedRandomDraws();
        LaunchRoundBurst();
        const int32_t placed = LiveSlots();
        ASSERT_GE(placed, 76);
        ASSERT_LE(placed, 150);
        // Six draws per burst plus four per particle, which pins down the order the scripted draws
        // are read in.
        EXPECT_EQ(ScriptedRandomDraws() - before, 6 + 4 * placed);
        const Particle& first = Slot(0);
        EXPECT_GE(first.x, 50);
        EXPECT_LE(first.x, 749);
        EXPECT_GE(first.y, 50);
        EXPECT_LE(first.y, 349);
        EXPECT_GE(Red(first.color), 120);
        EXPECT_LE(Red(first.color), 254);
        EXPECT_LE(Blue(first.color), 134);
        EXPECT_EQ(first.color >> 24, 0xFFu);
        // Every particle shares the first one's position and colour; only speed, kind and life
        // vary.
        for (int32_t i = 0; i < placed; ++i) {
            const Particle& p = Slot(i);
            ASSERT_EQ(p.x, first.x);
            ASSERT_EQ(p.y, first.y);
            ASSERT_EQ(p.color, first.color) << "one colour for the whole burst";
            ASSERT_LT(Speed(p), 80.001);
            ASSERT_TRUE(p.kind == KIND_SPARK || p.kind == KIND_STAR);
            ASSERT_GE(p.life, 100);
            ASSERT_LE(p.life, 2599);
        }
    }
}

TEST_F(LaunchersTest, ConeBurstsFanUpwardWithLivesGrowingWithTheCounter) {
    std::set<uint32_t> colours;
    for (int launch = 0; launch < 200; ++launch) {
        ClearParticles();
        const int64_t before = ScriptedRandomDraws();
        LaunchConeBurst();
        const int32_t placed = LiveSlots();
        ASSERT_GE(placed, 39);
        ASSERT_LE(placed, 75);
        EXPECT_EQ(ScriptedRandomDraws() - before, 3 + 7 * placed);
        EXPECT_GE(Slot(0).x, 50);
        EXPECT_LE(Slot(0).x, 749);
        EXPECT_GE(Slot(0).y, 100);
        EXPECT_LE(Slot(0).y, 399);
        // The life limit grows with a counter that ends at 149, e.g. with 75 particles the counter
        // runs from 75 to 149 and the last life is at most 1500 + 1490 - 1 = 2989.
        const int32_t start = 150 - placed;
        for (int32_t i = 0; i < placed; ++i) {
            const Particle& p = Slot(i);
            colours.insert(p.color);
            ASSERT_LT(Speed(p), 100.001);
            // Speeds of 1 or less are skipped because their angle says little. The rest must point
            // between 216 and 306 degrees, a fan around straight up at 270.
            if (Speed(p) > 1) {
                ASSERT_GE(AngleDegrees(p), 216 - 1e-3);
                ASSERT_LT(AngleDegrees(p), 306 + 1e-3);
            }
            ASSERT_GE(Red(p.color), 120);
            ASSERT_LE(Red(p.color), 254);
            ASSERT_LE(Blue(p.color), 134);
            ASSERT_GE(p.life, 1500);
            ASSERT_LE(p.life, 1500 + 10 * (start + i) - 1) << "counter " << start + i;
        }
    }
    EXPECT_GT(colours.size(), 1000u) << "a colour per particle";
}

TEST_F(LaunchersTest, RingPlacesTwentyShellsAtEvenAngles) {
    // With every draw at 0.5 the centre lands at 400, 125 and the colour at red 188, green 128.
    ScriptRandom({0.5, 0.5, 0.5, 0.5});   // cx, cy, red, green
    for (int k = 0; k < 20; ++k) ScriptRandom({k / 20.0, 0.5});   // speed, life
    LaunchRingBurst();
    ASSERT_EQ(LiveSlots(), 20);
    for (int32_t k = 0; k < 20; ++k) {
        const Particle& p = Slot(k);
        EXPECT_EQ(p.x, 400.0f);
        EXPECT_EQ(p.y, 125.0f);
        EXPECT_EQ(p.kind, KIND_SHELL);
        EXPECT_EQ(p.color, 0xFFBC8000u) << "red 188, green 128, blue 0";
        EXPECT_EQ(p.life, 1350);
        // Speed steps with k: for k = 19, floor(14.25) + 60 = 74.
        EXPECT_NEAR(Speed(p), std::floor(k * 15 / 20.0) + 60, 1e-3);
        EXPECT_NEAR(std::remainder(AngleDegrees(p) - 18 * k, 360), 0, 1e-3) << k;
    }
}

TEST_F(LaunchersTest, RingWithSevenFreeSlotsLacksItsLastDirections) {
    // All BURST_SLOTS slots are made live, and then only the seven listed are freed.
    for (int32_t i = 0; i < BURST_SLOTS; ++i) Slot(i) = Particle{100, 100, 0, 0, 5000, 0, KIND_SPARK};
    const int32_t freeSlots[] = {3, 50, 51, 200, 420, 598, 599};
    for (int32_t i : freeSlots) Slot(i).life = 0;
    LaunchRingBurst();
    // Free slots are filled in slot order with directions 0, 18, …, 108 degrees; the remaining 13
    // directions find no room.
    for (int32_t k = 0; k < 7; ++k) {
        const Particle& p = Slot(freeSlots[k]);
        EXPECT_EQ(p.kind, KIND_SHELL);
        EXPECT_NEAR(std::remainder(AngleDegrees(p) - 18 * k, 360), 0, 1e-3) << k;
    }
    EXPECT_EQ(Slot(600).life, 0);
}

TEST_F(LaunchersTest, ColourRangesReachTheirEnds) {
    // Draws of 0 put the centre at its lowest, 50; near-1 draws put it at 749 and 349, as the
    // round burst shows.
    ScriptRandom({0.0, 0.0, 0.9999999, 0.9999999});   // ring: cx, cy, red, green
    LaunchRingBurst();
    EXPECT_EQ(Slot(0).color, 0xFFFFFF00u) << "ring red reaches 255";
    EXPECT_EQ(Slot(0).x, 50.0f);
    EXPECT_EQ(Slot(0).y, 50.0f);
    ClearParticles();
    ScriptRandom({0.0, 0.9999999, 0.9999999, 0.9999999, 0.9999999, 0.9999999});
    LaunchRoundBurst();
    EXPECT_EQ(Slot(0).color, 0xFFFEFF86u) << "round red stops at 254, blue at 134";
    EXPECT_EQ(Slot(0).x, 749.0f);
    EXPECT_EQ(Slot(0).y, 349.0f);
}

// Each launch plays the first idle buffer of its own range of sound slots, once.
TEST_F(LaunchersTest, EachLaunchPlaysFromItsOwnSlots) {
    ScratchDirectory scratch;
    ScriptedSoundReset();
    SoundReset();
    SoundSetFormat(2, 11025, 8);
    ASSERT_EQ(SoundInit(nullptr), 0);
    WriteFile("s.wav", WaveFile(SampleBytes(64)));
    SoundLoad(0, "s.wav", 8);
    // The cases fit these ranges: round bursts sound on slots 0 to 3, cone bursts on 3 to 5, ring
    // bursts on 5 to 7. A launch whose only idle slot lies outside its range plays nothing.
    const struct {
        void (*launch)();
        int32_t idleSlot;
        bool plays;
    } cases[] = {
        {LaunchRoundBurst, 0, true},  {LaunchRoundBurst, 3, true},  {LaunchRoundBurst, 4, false},
        {LaunchConeBurst, 2, false},  {LaunchConeBurst, 3, true},   {LaunchConeBurst, 5, true},
        {LaunchConeBurst, 6, false},  {LaunchRingBurst, 4, false},  {LaunchRingBurst, 5, true},
        {LaunchRingBurst, 7, true},
    };
    for (const auto& c : cases) {
        for (int32_t slot = 0; slot < 8; ++slot) {
            // Exactly one of slots 0 to 7 is idle; the rest report playing.
            ScriptedSoundSetStatus(TheSoundSlots().slots[slot], slot == c.idleSlot ? 0 : SOUND_STATUS_PLAYING);
        }
        ClearParticles();
        const int32_t plays = ScriptedSoundCallCount(SoundCall::Play);
        c.launch();
        // The count difference checks that there is one Play call at most, and the buffer check
        // that it used the idle slot's buffer.
        EXPECT_EQ(ScriptedSoundCallCount(SoundCall::Play) - plays, c.plays ? 1 : 0) << "idle slot " << c.idleSlot;
        if (c.plays) {
            EXPECT_EQ(ScriptedSoundCalls().back().buffer, ScriptedSoundBuffer(TheSoundSlots().slots[c.idleSlot]).id);
        }
        // Particles are placed whether or not a sound plays.
        EXPECT_GT(LiveSlots(), 0);
    }
    SoundShutdown();
}

}  // namespace
