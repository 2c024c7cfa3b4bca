// The one fixed pool of particles: every moving dot of the show, its motion pass and the
// secondary burst of shells.
//
// A slot is live while its life is above 0 and free when it is 0. Bursts take free slots through
// ScanFreeSlots, which looks at slots 0 to BURST_SLOTS - 1 only; the last slot is filled only by
// the greeting.
#pragma once

#include <cstdint>

constexpr int32_t KIND_SPARK = 1;   // one pixel
constexpr int32_t KIND_STAR = 2;    // a pixel and its left, right and lower neighbours
constexpr int32_t KIND_SHELL = 3;   // one pixel; bursts again in its last SHELL_BURST_LIFE ms

constexpr int32_t PARTICLE_SLOTS = 601;
constexpr int32_t BURST_SLOTS = 600;
constexpr int32_t SHELL_BURST_LIFE = 800;   // ms

struct Particle {
    float x;         // pixels from the left edge
    float y;         // pixels from the top edge, growing downward
    float vx;        // pixels per second
    float vy;        // pixels per second, positive downward
    int32_t life;    // remaining milliseconds; 0 marks a free slot
    uint32_t color;  // 0xAARRGGBB, stored into the frame unchanged
    int32_t kind;
};

struct ParticlePool {
    Particle slots[PARTICLE_SLOTS];
};

// The program's pool, all slots free at start.
ParticlePool& Particles();
// Frees every slot (kind 0 too), as at program start.
void ClearParticles();

// Moves and ages every live particle, frees those that die or leave the field, replaces each shell
// entering its last 800 ms by a secondary burst, and returns 600 - L + S (L: slots live when the
// pass reached them; S: particles the secondary bursts placed). dt is the time step in seconds.
int32_t UpdateParticles(float dt);

// Replaces the live shell in slot `index` by a ring of up to 18 particles; returns how many slots
// it filled. The shell's slot is free afterwards.
int32_t SpawnShellBurst(int32_t index);

// The slot scan shared by every burst: from count `start`, writes `makeParticle(n)` into each free
// slot from 0 upward, n being the count before the slot is counted, until the count reaches `limit`
// or slot BURST_SLOTS - 1 has been looked at. Returns the final count.
template <typename MakeParticle>
int32_t ScanFreeSlots(int32_t start, int32_t limit, MakeParticle makeParticle) {
    ParticlePool& pool = Particles();
    int32_t n = start;
    for (int32_t j = 0; j < BURST_SLOTS && n < limit; ++j) {
        if (pool.slots[j].life != 0) continue;
        pool.slots[j] = makeParticle(n);
        ++n;
    }
    return n;
}

// A particle of a burst at (cx, cy), flying at angle theta (radians, from rightward toward downward)
// with speed s; theta and s are rounded to 32-bit floats before use.
Particle BurstParticle(double cx, double cy, double theta, double s, int32_t kind, int32_t life, uint32_t color);
