// The motion pass, the slot scan and the secondary burst of shells.
#include "scripted_fixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using PoolTest = ScriptedTest;

// Used to turn the 20° burst spacing into radians for the expected velocities.
constexpr double PI = 3.14159265358979323846;

// Builds a particle with zero velocity. Particle fields go x, y, vx, vy, life, colour, kind.
Particle Still(float x, float y, int32_t life, int32_t kind = KIND_SPARK) {
    return Particle{x, y, 0, 0, life, 0xFF112233u, kind};
}

TEST_F(PoolTest, CountsFreeSlotsAgainst600) {
    // The result is measured against 600: an empty pool gives 600, and a pool with every
    // PARTICLE_SLOTS slot live gives −1.
    EXPECT_EQ(UpdateParticles(0.01f), 600);
    for (int32_t i = 0; i < PARTICLE_SLOTS; ++i) Slot(i) = Still(100, 100, 5000);
    EXPECT_EQ(UpdateParticles(0.01f), -1);
}

TEST_F(PoolTest, MovesWithAccelerationProportionalToHeight) {
    Slot(0) = Particle{100, 200, 10, -20, 1000, 0xFF000000u, KIND_SPARK};
    // x moves by the unchanged vx: 100 + 10 × 0.5 = 105. Life loses 500 ms.
    UpdateParticles(0.5f);
    EXPECT_FLOAT_EQ(Slot(0).vy, -7.5f);   // -20 + 200 / 8 × 0.5
    EXPECT_FLOAT_EQ(Slot(0).x, 105.0f);
    EXPECT_FLOAT_EQ(Slot(0).y, 196.25f);  // moved with the new vy
    EXPECT_EQ(Slot(0).life, 500);
}

TEST_F(PoolTest, AgesByWholeMillisecondsRoundedDown) {
    const struct {
        float dt;
        int32_t lost;
    } cases[] = {{0.0f, 0}, {0.0009f, 0}, {0.001f, 1}, {0.0019f, 1}, {0.002f, 2}, {0.0155f, 15}};
    for (const auto& c : cases) {
        ClearParticles();
        Slot(3) = Still(400, 3.5f, 1000);   // near the top, so the pull stays tiny
        UpdateParticles(c.dt);
        EXPECT_EQ(Slot(3).life, 1000 - c.lost) << "dt " << c.dt;
    }
}

TEST_F(PoolTest, FreesParticlesOutsideTheField) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y;
        bool survives;
    } cases[] = {
        {3.0f, 100, false},   {3.001f, 100, true},  {797.0f, 100, true}, {797.01f, 100, false},
        {400, 3.0f, false},   {400, 584.0f, true},  {400, 584.1f, false}, {nan, 100, false},
        {400, nan, false},
    };
    for (const auto& c : cases) {
        ClearParticles();
        Slot(0) = Still(c.x, c.y, 1000);
        UpdateParticles(0.0f);   // no movement, no ageing: only the field test acts
        EXPECT_EQ(Slot(0).life > 0, c.survives) << c.x << ", " << c.y;
    }
}

TEST_F(PoolTest, FreesParticleWhoseLifeRunsOut) {
    Slot(0) = Still(400, 100, 9);
    Slot(1) = Still(400, 100, 5);
    UpdateParticles(0.01f);   // 0.01f is a little below 0.01: 9 ms
    EXPECT_EQ(Slot(0).life, 0);
    EXPECT_EQ(Slot(1).life, 0);   // clamped, never negative
}

TEST_F(PoolTest, ShellBurstsOnlyWhenItsLifeFallsBelow800) {
    const struct {
        int32_t life;
        float x;
        bool bursts;
    } cases[] = {
        {1599, 400, true},    // 799 after ageing
        {1600, 400, false},   // exactly 800
        {800, 400, false},    // straight to 0: freed, no burst
        {500, 400, false},    // to -300: freed, no burst
        {1599, 2.0f, false},  // left the field
    };
    for (const auto& c : cases) {
        ClearParticles();
        // The shell sits at slot 100, so a burst shows up as a kind set in slot 0, which was
        // cleared beforehand.
        Slot(100) = Still(c.x, 100, c.life, KIND_SHELL);
        UpdateParticles(0.8f);
        const bool burst = Slot(0).kind != 0;   // the burst fills the lowest slots
        EXPECT_EQ(burst, c.bursts) << "life " << c.life;
        if (c.bursts) {
            EXPECT_EQ(Slot(100).life, 0) << "the shell's slot is free after its burst";
        }
    }
}

// All 18 burst particles land above the shell: they are moved in the same pass, counted in L and
// in S, and the result is the same as without them.
TEST_F(PoolTest, BurstAboveTheShellIsMovedInTheSamePass) {
    // Slots 0–9 are taken, so the lowest free slots for the burst lie past the shell at slot 10.
    for (int32_t i = 0; i < 10; ++i) Slot(i) = Still(100, 100, 100000);
    // A life of 805 loses 9 ms for dt 0.01f, reaching 796. That is below 800, so the shell bursts
    // in this pass.
    Slot(10) = Still(400, 200, 800 + 5, KIND_SHELL);
    // The first scripted value is taken once per burst. Each burst particle then takes three
    // values.
    ScriptRandom({0.0});
    for (int k = 0; k < 18; ++k) ScriptRandom({0.5, 0.0, 0.5});   // every one lives 1250 ms
    const int32_t result = UpdateParticles(0.01f);
    EXPECT_EQ(result, 600 - 11);
    // Slot 11, not slot 10, holds the first burst particle: slot 10 is expected free after the
    // burst.
    EXPECT_NE(Slot(11).x, 400.0f) << "moved once already";
    EXPECT_EQ(Slot(10).life, 0);
}

TEST_F(PoolTest, BurstBelowTheShellWaitsForTheNextPass) {
    Slot(50) = Still(400, 200, 800 + 5, KIND_SHELL);
    ScriptRandom({0.0});                                              // g
    for (int k = 0; k < 18; ++k) ScriptRandom({0.5, 0.0, 0.5});   // s = 27, spark, life 1250
    const int32_t result = UpdateParticles(0.01f);
    EXPECT_EQ(result, 600 - 1 + 18);
    // The burst lands in slots 0–17, which the pass has already gone by. They keep their spawn
    // position and their full 1250 ms of life.
    for (int32_t k = 0; k < 18; ++k) {
        EXPECT_EQ(Slot(k).x, 400.0f);
        EXPECT_EQ(Slot(k).life, 1250);
    }
}

TEST_F(PoolTest, ShellBurstGeometryAndColour) {
    Slot(300) = Particle{400.5f, 101.5f, 0, 0, 700, 0xFF784000u, KIND_SHELL};
    ScriptRandom({128 / 256.0});   // g = 0x80
    // The first particle's three values give speed 15, a spark and life 1000. The second's give
    // speed 39, a star and life 0.
    ScriptRandom({0.0, 0.0, 0.4, 0.999, 0.999, 0.0});
    EXPECT_EQ(SpawnShellBurst(300), 18);
    EXPECT_EQ(Slot(300).life, 0);
    const Particle& first = Slot(0);
    EXPECT_EQ(first.x, 400.0f) << "400.5 rounds to the even 400";
    EXPECT_EQ(first.y, 102.0f) << "101.5 rounds to the even 102";
    EXPECT_EQ(first.color, 0xFFFFC000u) << "red 0xFF, green 64 | 128, blue kept";
    EXPECT_EQ(first.vx, 15.0f);   // angle 0, speed 15
    EXPECT_EQ(first.kind, KIND_SPARK);
    EXPECT_EQ(first.life, 1000);
    const Particle& second = Slot(1);
    EXPECT_EQ(second.kind, KIND_STAR);
    EXPECT_EQ(second.life, 0) << "life 0 is allowed and leaves the slot free";
    // Particle k points at k × 20°, so the 18 particles cover the full 360°.
    EXPECT_NEAR(second.vx, std::cos(20 * PI / 180) * 39, 1e-4);
    EXPECT_NEAR(second.vy, std::sin(20 * PI / 180) * 39, 1e-4);
    for (int32_t k = 2; k < 18; ++k) {
        const double angle = std::atan2(Slot(k).vy, Slot(k).vx);
        // remainder folds the difference into [−π, π], so an atan2 result wrapped past π still
        // compares as 0.
        EXPECT_NEAR(std::remainder(angle - k * 20 * PI / 180, 2 * PI), 0.0, 1e-5) << k;
    }
    EXPECT_EQ(Slot(18).life, 0) << "no 19th particle";

    // After the first burst, slot 1 is free because its star got life 0, so a second burst starts
    // there.
    Slot(400) = Particle{401.5f, 100, 0, 0, 700, 0xFF000000u, KIND_SHELL};
    SpawnShellBurst(400);
    EXPECT_EQ(Slot(1).x, 402.0f) << "401.5 rounds to the even 402, into the slot left free";
}

TEST_F(PoolTest, BurstWithoutRoomPlacesNothingAndFreesTheShell) {
    // Every slot a burst may use is filled, including the shell's own slot 599. The test expects
    // no particle placed and the shell freed.
    for (int32_t i = 0; i < BURST_SLOTS; ++i) Slot(i) = Still(100, 100, 5000);
    Slot(599) = Particle{400, 100, 0, 0, 700, 0xFF000000u, KIND_SHELL};
    EXPECT_EQ(SpawnShellBurst(599), 0);
    EXPECT_EQ(Slot(599).life, 0);
    EXPECT_EQ(Slot(600).life, 0) << "slot 600 is never taken by a burst";
}

TEST_F(PoolTest, SlotScanTakesLowestFreeSlotsAndNeverSlot600) {
    for (int32_t i = 0; i < BURST_SLOTS; ++i) Slot(i) = Still(100, 100, 5000);
    // Frees three slots, one of them at the very top of the burst range.
    for (int32_t free : {5, 9, 599}) Slot(free).life = 0;
    std::vector<int32_t> counts;
    // The callback receives the running count before each fill, and the scan returns the count
    // after its last fill. Three free slots take it from 10 to 13, which is still below the limit
    // of 20.
    const int32_t n = ScanFreeSlots(10, 20, [&](int32_t count) {
        counts.push_back(count);
        return Still(200, 200, 77);
    });
    EXPECT_EQ(n, 13);
    EXPECT_EQ(counts, (std::vector<int32_t>{10, 11, 12}));
    for (int32_t filled : {5, 9, 599}) EXPECT_EQ(Slot(filled).life, 77) << filled;
    EXPECT_EQ(Slot(600).life, 0);

    ClearParticles();
    // Starting from a count of 0 with a limit of 3, only slots 0–2 are filled.
    EXPECT_EQ(ScanFreeSlots(0, 3, [](int32_t) { return Still(200, 200, 77); }), 3);
    EXPECT_EQ(LiveSlots(), 3);
    EXPECT_EQ(Slot(2).life, 77);
    EXPECT_EQ(Slot(3).life, 0) << "stops at the limit";
}

}  // namespace
