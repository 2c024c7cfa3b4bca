// The greeting "Happy New Year 2009" as a banner of shells.
#pragma once

// Turns every lit pixel of the greeting, drawn in the 8×16 font, into a shell from slot 0 upward
// and parks every slot the text did not use. Called once, after the random source is seeded and
// before the first motion pass.
void BuildGreetingParticles();
