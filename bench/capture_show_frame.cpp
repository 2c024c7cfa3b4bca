// Writes the frame that the glow pass meets in a real run of the show, for its benchmark and tests.
//
// Usage (from the build folder, which holds the five samples):
//   ./bench/capture_show_frame ../bench/show_frame.rle [seconds]
// Runs the show on the scripted display, with the keys and pace of a user on a desktop, and stores
// the frame handed to the display when the virtual clock first reaches `seconds` (default 3: the greeting banner is rising, about 91 % of the pixels are 0).
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "show/show.h"
#include "show_frame.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double DEFAULT_SECONDS = 3.0;
constexpr double TITLE_KEY_AT = 0.1;      // seconds; the key that leaves the title screen
constexpr double PRESENT_COST = 0.0005;   // seconds per hand-off: about 650 passes per second with the 1 ms sleep
constexpr int32_t CAPTURED = -1;          // the exit code that stops the run once the frame is taken

show_frame::Frame captured;

void TakeFrame() {
    const ScreenMetrics& screen = Screen();
    captured.width = screen.pitch / 4;
    captured.height = screen.height;
    const uint32_t* pixels = FramePixels();
    captured.pixels.assign(pixels, pixels + static_cast<size_t>(captured.width) * captured.height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : DEFAULT_SECONDS;
    ScriptedReset();
    ScriptedSetPresentCost(PRESENT_COST);
    ScriptKey(TITLE_KEY_AT, "t");
    ScriptedOnPresent([seconds] {
        if (ScriptedClock() < seconds) return;
        TakeFrame();
        throw ProgramEnded{CAPTURED};
    });
    int32_t code = 0;
    try {
        RunShow();
    } catch (const ProgramEnded& ended) {
        code = ended.code;
    } catch (const ScriptExhausted& exhausted) {
        std::fprintf(stderr, "the run stopped early: %s\n", exhausted.what.c_str());
        return 1;
    }
    if (code != CAPTURED || !ScriptedMessages().empty()) {
        std::fprintf(stderr, "the show did not run as a user sees it (exit %d, %zu messages; samples missing?)\n",
                     code, ScriptedMessages().size());
        return 1;
    }
    if (!show_frame::Save(argv[1], captured)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    size_t zeros = 0;
    for (uint32_t pixel : captured.pixels) zeros += pixel == 0;
    std::printf("%s: %dx%d at %.3f s, %.1f %% of the pixels 0\n", argv[1], captured.width, captured.height,
                ScriptedClock(), 100.0 * static_cast<double>(zeros) / static_cast<double>(captured.pixels.size()));
    return 0;
}
