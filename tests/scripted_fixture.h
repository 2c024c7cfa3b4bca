// A fresh scripted display and an empty particle pool for every test.
#pragma once

#include "particles/pool.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "show/show.h"

#include <gtest/gtest.h>

// Runs the whole program to its end and returns its exit code.
inline int32_t RunToEnd() {
    try {
        RunShow();
    } catch (const ProgramEnded& ended) {
        return ended.code;
    }
}

class ScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedReset();
        OpenDisplay();
        ReadScreenMetrics();
        ClearParticles();
    }

    static Particle& Slot(int32_t i) { return Particles().slots[i]; }

    static int32_t LiveSlots() {
        int32_t live = 0;
        for (const Particle& p : Particles().slots) live += p.life > 0;
        return live;
    }

    static uint32_t& PixelAt(int32_t x, int32_t y) { return FramePixels()[y * Screen().width + x]; }
};
