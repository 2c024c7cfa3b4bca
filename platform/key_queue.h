// A fixed ring of key presses, filled by a back end and drained by PollKey.
#pragma once

#include <string>

constexpr char ESCAPE_KEY_TEXT[] = "\x1b";

// When the ring is full another key is dropped, but an Esc takes the place of the newest key
// that is not an Esc, so the key that ends the show always arrives.
void PushKey(const char* key);
bool KeyQueued();
std::string PopKey();            // "" when empty
void ClearKeys();
