// The program's entry and its main loop.
#pragma once

#include <cstdint>

// Every run seeds the random source with this, so every show is the same.
constexpr uint32_t SHOW_SEED = 2009;

// The whole program: start-up, show loop until Esc, shut-down. Ends through EndProgram.
[[noreturn]] void RunShow();

// One pass of the show loop: motion, launch decision, frame, 1 ms sleep, one key. `stamp` is the
// clock reading the next time step is measured from. False once the key was Esc.
bool ShowLoopPass(double& stamp);

// The launch decision of one pass: with more than 150 free slots, draws r = 3 × RandomUnit and
// starts a round burst (r < 1.9), a ring (1.9 < r < 2.2) or a cone (r > 2.2).
void LaunchIfRoom(int32_t freeSlots);
