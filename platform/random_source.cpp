// The random source behind RandomUnit: a Mersenne twister in its standard default state until seeded.
#include "platform/frame_backend.h"

#include <random>

namespace {
std::mt19937 generator;
}

void SeedGenerator(uint32_t seed) { generator.seed(seed); }

// 32-bit draws scaled by 2^-32: every value is exact in a double and strictly below 1.
double GeneratorUnit() { return static_cast<double>(generator()) * (1.0 / 4294967296.0); }
