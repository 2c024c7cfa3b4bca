// The three burst launchers: round bursts, upward cones and rings of shells.
#include "particles/launchers.h"

#include "particles/pool.h"
#include "platform/display.h"
#include "sound/sound.h"

#include <cmath>

namespace {

constexpr int32_t BURST_LIMIT = 150;
constexpr int32_t RING_SHELLS = 20;
constexpr double FULL_TURN = 6.283185f;      // a float a little below 2π
constexpr double HALF_TURN = 3.1415925f;     // a float a little below π
constexpr double CONE_FIRST_ANGLE = 3.76991112;   // 216°: the fan opens upward
constexpr double RING_STEP = 0.31415926;          // 18°
constexpr uint32_t OPAQUE = 0xFF000000u;

// The sound slots each launcher plays from: the first idle one starts, so launches overlap.
constexpr int32_t ROUND_SOUND_FIRST = 0, ROUND_SOUND_COUNT = 4;
constexpr int32_t CONE_SOUND_FIRST = 3, CONE_SOUND_COUNT = 3;
constexpr int32_t RING_SOUND_FIRST = 5, RING_SOUND_COUNT = 3;

// ⌊r × range⌋ for a fresh draw r.
int32_t Draw(double range) { return static_cast<int32_t>(std::floor(RandomUnit() * range)); }

uint32_t Colour(int32_t red, int32_t green, int32_t blue) {
    return OPAQUE | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
}

// Red 120 to 254, green 0 to 255, blue 0 to 134, drawn in that order.
uint32_t DrawBurstColour() {
    const int32_t red = Draw(135) + 120;
    const int32_t green = Draw(256);
    const int32_t blue = Draw(135);
    return Colour(red, green, blue);
}

int32_t DrawCentreX() { return Draw(Screen().width - 100) + 50; }

}  // namespace

void LaunchRoundBurst() {
    const int32_t start = Draw(75);
    const double cx = DrawCentreX();
    const double cy = Draw(Screen().height / 2) + 50;
    const uint32_t color = DrawBurstColour();
    ScanFreeSlots(start, BURST_LIMIT, [&](int32_t) {
        const double theta = RandomUnit() * FULL_TURN;
        const double s = RandomUnit() * 80;
        const int32_t kind = Draw(2) + 1;
        const int32_t life = Draw(2500) + 100;
        return BurstParticle(cx, cy, theta, s, kind, life, color);
    });
    SoundPlayFirstIdle(ROUND_SOUND_FIRST, ROUND_SOUND_COUNT);
}

void LaunchConeBurst() {
    const int32_t start = Draw(37) + 75;
    const double cx = DrawCentreX();
    const double cy = Draw(Screen().height / 2) + 100;
    ScanFreeSlots(start, BURST_LIMIT, [&](int32_t n) {
        const double theta = RandomUnit() * HALF_TURN / 2 + CONE_FIRST_ANGLE;
        const uint32_t color = DrawBurstColour();
        const double s = RandomUnit() * 100;
        const int32_t kind = static_cast<int32_t>(std::floor(RandomUnit() * 2 + 1));
        const int32_t life = static_cast<int32_t>(std::floor(RandomUnit() * n * 10)) + 1500;
        return BurstParticle(cx, cy, theta, s, kind, life, color);
    });
    SoundPlayFirstIdle(CONE_SOUND_FIRST, CONE_SOUND_COUNT);
}

void LaunchRingBurst() {
    const double cx = DrawCentreX();
    const double cy = Draw(Screen().height / 4) + 50;
    const int32_t red = Draw(136) + 120;
    const int32_t green = Draw(256);
    const uint32_t color = Colour(red, green, 0);
    ScanFreeSlots(0, RING_SHELLS, [&](int32_t n) {
        const double theta = n * RING_STEP;
        const double s = Draw(15) + 60;
        const int32_t life = Draw(2500) + 100;
        return BurstParticle(cx, cy, theta, s, KIND_SHELL, life, color);
    });
    SoundPlayFirstIdle(RING_SOUND_FIRST, RING_SOUND_COUNT);
}
