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
int Previous(int index) { return (index + KEY_RING_SIZE - 1) % KEY_RING_SIZE; }

bool IsEscape(const char* key) { return std::strcmp(key, ESCAPE_KEY_TEXT) == 0; }

void Store(int slot, const char* key) {
    std::strncpy(ring[slot], key, KEY_TEXT_MAX - 1);
    ring[slot][KEY_TEXT_MAX - 1] = '\0';
}

// Every key after the newest non-Esc one is an Esc, so writing the Esc over it keeps the order
// of the Escs and drops just that key.
void ReplaceNewestNonEscape() {
    for (int slot = Previous(tail); slot != Previous(head); slot = Previous(slot)) {
        if (!IsEscape(ring[slot])) {
            Store(slot, ESCAPE_KEY_TEXT);
            return;
        }
    }
}

}  // namespace

void PushKey(const char* key) {
    if (key == nullptr || key[0] == '\0') return;
    if (Next(tail) == head) {
        if (IsEscape(key)) ReplaceNewestNonEscape();
        return;
    }
    Store(tail, key);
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
