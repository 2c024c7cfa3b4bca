// The three burst launchers. The main loop calls at most one per pass, after the motion pass.
#pragma once

// 76 to 150 sparks and stars of one colour, flying out in all directions.
void LaunchRoundBurst();
// 39 to 75 particles, each of its own colour, thrown upward in a 90° fan.
void LaunchConeBurst();
// 20 shells at even angles, each of which bursts again later.
void LaunchRingBurst();
