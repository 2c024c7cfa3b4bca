// A fixed ring of key presses, filled by a back end and drained by PollKey.
#include "platform/key_queue.h"

#include <cstring>

namespace {

constexpr int KEY_RING_SIZE = 64;   // one slot stays empty to tell full from empty
constexpr int KEY_TEXT_MAX = 16;

char ring[KEY_RING_SIZE][KEY_TEXT_MAX];
int head = 0;   // next key to take
int tail = 0;   // next free slot

int Next(int index) { return (index + 1) % KEY_RING_SIZE; }

}  // namespace

void PushKey(const char* key) {
    if (Next(tail) == head || key == nullptr || key[0] == '\0') return;
    std::strncpy(ring[tail], key, KEY_TEXT_MAX - 1);
    ring[tail][KEY_TEXT_MAX - 1] = '\0';
    tail = Next(tail);
}

bool KeyQueued() { return head != tail; }

std::string PopKey() {
    if (head == tail) return std::string();
    std::string key(ring[head]);
    head = Next(head);
    return key;
}

void ClearKeys() { head = tail = 0; }
