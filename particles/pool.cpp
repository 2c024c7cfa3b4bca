// The particle pool, its motion pass and the secondary burst of shells.
#include "particles/pool.h"

#include "platform/display.h"

#include <cmath>

namespace {

ParticlePool pool;

constexpr double SHELL_BURST_STEP = 0.3490658444444444;   // 20° in radians
constexpr int32_t SHELL_BURST_PARTICLES = 18;
constexpr int32_t FIELD_MARGIN = 3;          // pixels kept clear at the left, top and right
constexpr int32_t FIELD_BOTTOM_MARGIN = 16;  // the bottom line lies below the field

// Steps 1 to 3 each store a 32-bit float before the next one reads it.
void Move(Particle& p, float dt) {
    p.vy = static_cast<float>(p.vy + (p.y / 8.0) * dt);
    p.x = static_cast<float>(p.x + static_cast<double>(dt) * p.vx);
    p.y = static_cast<float>(p.y + static_cast<double>(dt) * p.vy);
}

// A position that is not a number fails "x > 3" and so counts as outside.
bool InsideField(const Particle& p) {
    const ScreenMetrics& screen = Screen();
    return p.x > FIELD_MARGIN && p.y > FIELD_MARGIN && p.x <= screen.width - FIELD_MARGIN &&
           p.y <= screen.height - FIELD_BOTTOM_MARGIN;
}

}  // namespace

ParticlePool& Particles() { return pool; }

void ClearParticles() { pool = ParticlePool{}; }

Particle BurstParticle(double cx, double cy, double theta, double s, int32_t kind, int32_t life, uint32_t color) {
    const double angle = static_cast<float>(theta);
    const double speed = static_cast<float>(s);
    return Particle{static_cast<float>(cx),
                    static_cast<float>(cy),
                    static_cast<float>(std::cos(angle) * speed),
                    static_cast<float>(std::sin(angle) * speed),
                    life,
                    color,
                    kind};
}

int32_t UpdateParticles(float dt) {
    const int32_t ageing = static_cast<int32_t>(std::floor(1000.0 * dt));
    int32_t live = 0;
    int32_t spawned = 0;
    for (int32_t i = 0; i < PARTICLE_SLOTS; ++i) {
        Particle& p = pool.slots[i];
        if (p.life <= 0) continue;
        Move(p, dt);
        p.life -= ageing;
        if (p.life < 0 || !InsideField(p)) p.life = 0;
        if (p.kind == KIND_SHELL && p.life > 0 && p.life < SHELL_BURST_LIFE) spawned += SpawnShellBurst(i);
        ++live;
    }
    return BURST_SLOTS - live + spawned;
}

int32_t SpawnShellBurst(int32_t index) {
    Particle& shell = pool.slots[index];
    const double cx = std::nearbyint(shell.x);   // halves go to the even neighbour
    const double cy = std::nearbyint(shell.y);
    const uint32_t g = static_cast<uint32_t>(std::floor(RandomUnit() * 256));
    const uint32_t color = shell.color | 0xFFFF0000u | (g * 256);
    const int32_t placed = ScanFreeSlots(0, SHELL_BURST_PARTICLES, [&](int32_t k) {
        const double theta = k * SHELL_BURST_STEP;
        const double s = std::floor(RandomUnit() * 25) + 15;
        const int32_t kind = static_cast<int32_t>(std::floor(RandomUnit() * 2)) + 1;
        const int32_t life = static_cast<int32_t>(std::floor(RandomUnit() * 2500));
        return BurstParticle(cx, cy, theta, s, kind, life, color);
    });
    shell.life = 0;
    return placed;
}
