// The program's own 800×600 frame buffer and its counted lock.
#include "platform/display.h"
#include "platform/frame_backend.h"
#include "platform/frame_record.h"

#include <algorithm>

namespace {

alignas(64) uint32_t frame[DISPLAY_WIDTH * DISPLAY_HEIGHT];
int lockCount = 0;
FrameRecord record;

}  // namespace

void ResetFrame() {
    std::fill(std::begin(frame), std::end(frame), FRAME_START_COLOUR);
    lockCount = 0;
    ResetRecord(record, DISPLAY_WIDTH, DISPLAY_HEIGHT);
}

FrameRecord& ScreenRecord() { return record; }

int32_t TakeFrameChanges(FrameRect* rects, int32_t capacity) { return TakeUnshownRects(record, rects, capacity); }

uint32_t* FramePixels() { return frame; }

void LockFrame() {
    if (lockCount++ == 0) BeginFrameAccess();
}

// The whole frame is handed over whatever rows are named: the display copies it in one piece.
void UnlockFrame(int32_t, int32_t) {
    if (lockCount == 0) return;
    if (--lockCount == 0) EndFrameAccess();
}
