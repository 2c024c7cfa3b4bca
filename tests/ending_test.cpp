// The end screen: closing text, 301 outlines closing to the centre, the pauses.
#include "platform/key_queue.h"
#include "scripted_fixture.h"
#include "show/ending.h"

#include <algorithm>

namespace {

using EndingTest = ScriptedTest;

// Counts exactly yellow pixels in rows 292 to 307 and columns 330 to 481 of an 800-pixel-wide
// frame, where the closing text lies.
int32_t YellowInTextArea() {
    int32_t yellow = 0;
    for (int32_t y = 292; y < 308; ++y) {
        for (int32_t x = 330; x < 482; ++x) yellow += FramePixels()[y * 800 + x] == 0x00FFFF00u;
    }
    return yellow;
}

TEST_F(EndingTest, OutlinesCloseOverTheWholeScreen) {
    int32_t textDuringPause = -1;
    ScriptedOnPresent([&] {
        // The hand-off before the pause: the text and the outline of step 289.
        if (ScriptedPresents() == 1 + 290) textDuringPause = YellowInTextArea();
    });
    ShowEnding();
    EXPECT_EQ(ScriptedPresents(), 1 + 301) << "the text, then 301 outlines";
    EXPECT_EQ(ScriptedRetraces(), 301);
    EXPECT_GT(textDuringPause, 100) << "the text is whole during the pause";
    const uint32_t* frame = FramePixels();
    // After the last outline every pixel of the 800 × 600 frame is 0x00101010, so the outlines
    // covered all of it.
    EXPECT_TRUE(std::all_of(frame, frame + 800 * 600, [](uint32_t p) { return p == 0x00101010u; }));
}

TEST_F(EndingTest, PausesOnceBeforeStep290AfterItsSleep) {
    ShowEnding();
    const std::vector<int32_t>& sleeps = ScriptedSleeps();
    // 301 step sleeps of 10 ms, the single 1000 ms pause and the closing 800 ms sleep.
    ASSERT_EQ(sleeps.size(), 301u + 2);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000), 1);
    EXPECT_EQ(sleeps[290], 10) << "step 290's own sleep";
    EXPECT_EQ(sleeps[291], 1000);
    EXPECT_EQ(sleeps.back(), 800);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 10), 301);
}

TEST_F(EndingTest, KeysDoNotShortenIt) {
    ScriptKey(0.5, "\x1b");
    ScriptKey(1.0, "x");
    ShowEnding();
    // At least 301 * 0.010 + 1.0 + 0.8 = 4.81 s passed, though Esc was queued at 0.5 s.
    EXPECT_GE(ScriptedClock(), 301 * 0.010 + 1.0 + 0.8);
    EXPECT_EQ(ScriptedSleeps().size(), 303u);
    EXPECT_EQ(PopKey(), "\x1b") << "keys are left in the queue";
}

}  // namespace
