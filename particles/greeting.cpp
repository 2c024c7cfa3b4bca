// The greeting "Happy New Year 2009" as a banner of shells near the top of the screen.
#include "particles/greeting.h"

#include "particles/pool.h"
#include "platform/display.h"

#include <cmath>

namespace {

constexpr char GREETING[] = "Happy New Year 2009";
constexpr int32_t IMAGE_WIDTH = 152;
constexpr int32_t IMAGE_HEIGHT = 13;
// The text starts one column in and two cell rows up: cell rows 2 to 14 land in the image.
constexpr float TEXT_X = 1.0f;
constexpr float TEXT_Y = -2.0f;
constexpr uint32_t LIT = 0xFFFFFFFFu;
constexpr double BANNER_LEFT = 20;
constexpr double BANNER_TOP = 100;
constexpr float RISE_SPEED = -25.0f;   // pixels per second, upward
constexpr int32_t GREETING_LIFE = 6000;
constexpr int32_t PARKED_LIFE = 5000;

Particle GreetingParticle(int32_t j, float scale) {
    const double x = (j % IMAGE_WIDTH) * static_cast<double>(scale) + BANNER_LEFT;
    // j / 152 as a real number, not the row: the banner slopes down to the right by one row.
    const double y = (scale / 2.0) * (j / static_cast<double>(IMAGE_WIDTH)) + BANNER_TOP;
    const double vx = -(RandomUnit() * 2);
    const uint32_t red = static_cast<uint32_t>(std::floor(RandomUnit() * 136)) + 120;
    const uint32_t green = static_cast<uint32_t>(std::floor(RandomUnit() * 256));
    return Particle{static_cast<float>(x), static_cast<float>(y), static_cast<float>(vx), RISE_SPEED,
                    GREETING_LIFE,         0xFF000000u + red * 0x10000 + green * 0x100, KIND_SHELL};
}

// Reads the image as one run of pixels: its rows are 152 × 4 bytes apart, a multiple of 16.
static_assert(IMAGE_WIDTH * 4 % 16 == 0, "image rows must follow each other without a gap");

int32_t MakeGreetingParticles(const Image& image, float scale) {
    ParticlePool& pool = Particles();
    int32_t n = 0;
    for (int32_t j = 0; j < IMAGE_WIDTH * IMAGE_HEIGHT && n < PARTICLE_SLOTS; ++j) {
        if (image.pixels[j] != LIT) continue;
        pool.slots[n] = GreetingParticle(j, scale);
        ++n;
    }
    return n;
}

}  // namespace

void BuildGreetingParticles() {
    Image* image = NewImage(IMAGE_WIDTH, IMAGE_HEIGHT, 0);
    const float scale = static_cast<float>((Screen().width - 100) / 150.0);
    int32_t n = 0;
    if (image != nullptr) {
        DrawTextAt(image, TEXT_X, TEXT_Y, GREETING, LIT);
        n = MakeGreetingParticles(*image, scale);
        ReleaseImage(image);
    }
    ParticlePool& pool = Particles();
    for (int32_t i = n; i < PARTICLE_SLOTS; ++i) pool.slots[i] = Particle{0, 0, 0, 0, PARKED_LIFE, 0, KIND_SPARK};
}
