// The greeting banner: one shell per lit pixel of the text in the VGA font, the rest parked.
#include "particles/greeting.h"
#include "scripted_fixture.h"

namespace {

using GreetingTest = ScriptedTest;

constexpr int32_t GREETING_PARTICLES = 558;   // lit pixels of the text in the IBM VGA 8×16 font
constexpr double SCALE = 700.0f / 150.0f;     // (width - 100) / 150 as a 32-bit float

TEST_F(GreetingTest, MakesOneShellPerLitPixelAndParksTheRest) {
    SeedRandom(2009);
    BuildGreetingParticles();
    for (int32_t i = 0; i < GREETING_PARTICLES; ++i) {
        const Particle& p = Slot(i);
        ASSERT_EQ(p.kind, KIND_SHELL) << i;
        ASSERT_EQ(p.life, 6000);
        ASSERT_EQ(p.vy, -25.0f);
        ASSERT_LE(p.vx, 0.0f);
        ASSERT_GT(p.vx, -2.0f);
        ASSERT_EQ(p.color & 0xFF0000FFu, 0xFF000000u) << "opaque, no blue";
        ASSERT_GE((p.color >> 16) & 0xFF, 120u);
        ASSERT_GE(p.x, 20.0f);
        ASSERT_LE(p.x, 725.0f);
        ASSERT_GE(p.y, 100.0f);
        ASSERT_LE(p.y, 130.4f);
    }
    for (int32_t i = GREETING_PARTICLES; i < PARTICLE_SLOTS; ++i) {
        const Particle& p = Slot(i);
        ASSERT_EQ(p.kind, KIND_SPARK) << i;
        ASSERT_EQ(p.life, 5000);
        ASSERT_EQ(p.color, 0u);
        ASSERT_TRUE(p.x == 0 && p.y == 0 && p.vx == 0 && p.vy == 0);
    }
    EXPECT_EQ(ScriptedRandomDraws(), 3 * GREETING_PARTICLES);
}

// The first lit pixel is column 1 of the top row (the H's left stem); the last one is the y's
// descender in "Happy", at column 37 of row 12, pixel number 12 × 152 + 37.
TEST_F(GreetingTest, PlacesFirstAndLastParticlesFromTheirPixelNumbers) {
    BuildGreetingParticles();
    const struct {
        int32_t slot, pixel;
    } cases[] = {{0, 1}, {GREETING_PARTICLES - 1, 12 * 152 + 37}};
    for (const auto& c : cases) {
        const float x = static_cast<float>((c.pixel % 152) * SCALE + 20);
        const float y = static_cast<float>(SCALE / 2 * (c.pixel / 152.0) + 100);
        EXPECT_EQ(Slot(c.slot).x, x) << "slot " << c.slot;
        EXPECT_EQ(Slot(c.slot).y, y) << "slot " << c.slot;
    }
    EXPECT_NEAR(Slot(0).x, 24.6667, 1e-3);
    EXPECT_NEAR(Slot(GREETING_PARTICLES - 1).y, 100 + 2.3333 * 12.243, 1e-2);
}

TEST_F(GreetingTest, DrawsItsThreeColourDrawsInOrder) {
    ScriptRandom({0.5, 0.0, 0.9999999});   // vx, red, green of the first particle
    BuildGreetingParticles();
    EXPECT_EQ(Slot(0).vx, -1.0f);
    EXPECT_EQ(Slot(0).color, 0xFF78FF00u);
}

// With every slot taken by the greeting, the first pass counts all 601 and launches nothing.
TEST_F(GreetingTest, FirstPassAfterTheGreetingReportsNoRoom) {
    SeedRandom(2009);
    BuildGreetingParticles();
    EXPECT_EQ(UpdateParticles(0.02f), -1);
    EXPECT_EQ(LiveSlots(), GREETING_PARTICLES) << "the parked slots are freed by the first pass";
}

}  // namespace
