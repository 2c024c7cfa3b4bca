// The end screen: the closing text, then outlines closing in from the edges to the centre line.
#include "show/ending.h"

#include "platform/display.h"

namespace {

constexpr char CLOSING_TEXT[] = "T H E   E N D . . .";
constexpr uint32_t TEXT_COLOUR = 0xFFFF00u;
constexpr uint32_t FRAME_COLOUR = 0x101010u;
constexpr int32_t STEP_MS = 10;
constexpr int32_t PAUSE_STEPS_BEFORE_CENTRE = 10;   // the text is still uncovered then
constexpr int32_t PAUSE_MS = 1000;
constexpr int32_t FINAL_MS = 800;

}  // namespace

void ShowEnding() {
    const ScreenMetrics& screen = Screen();
    const int32_t w = screen.width;
    const int32_t h = screen.height;
    DrawTextAt(SCREEN, static_cast<float>(w / 2 - 70), static_cast<float>(h / 2 - 8), CLOSING_TEXT, TEXT_COLOUR);
    const int32_t lastStep = h / 2;
    for (int32_t i = 0; i <= lastStep; ++i) {
        SleepMs(STEP_MS);
        if (i == lastStep - PAUSE_STEPS_BEFORE_CENTRE) SleepMs(PAUSE_MS);
        DrawBox(i, i, w - i, h - i, FRAME_COLOUR);
        WaitRetrace();
    }
    SleepMs(FINAL_MS);
}
