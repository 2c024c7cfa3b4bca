// A fixed ring of key presses, filled by a back end and drained by PollKey.
#pragma once

#include <string>

void PushKey(const char* key);   // drops the key when the ring is full
bool KeyQueued();
std::string PopKey();            // "" when empty
void ClearKeys();
