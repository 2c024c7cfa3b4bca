// The end screen: the closing text over the last picture, covered by a frame shrinking to the centre.
#pragma once

// Called once after the show loop, with the frame unlocked. Keys are neither waited for nor read.
void ShowEnding();
