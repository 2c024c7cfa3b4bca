// One frame of the show: the glow pass over the picture, then every live particle at full colour.
#pragma once

// Called once per main-loop pass, with the frame unlocked; the unlock at its end hands the frame
// to the display.
void RenderFrame();
