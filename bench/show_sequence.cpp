/*
 * Runs the show on the scripted display and, from a given virtual time, keeps the first presented
 * frame and its record as the start. For each later present it stores the pixels that differ from
 * the previous frame after one GlowPass. It stops once the requested number of passes is stored.
 */
#include "show_sequence.h"

#include "particles/glow.h"
#include "particles/pool.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/scripted/sound_output_scripted.h"
#include "show/show.h"
#include "sound/sound.h"

void StartScriptedShow(double presentCost, double titleKeyAt) {
    ScriptedReset();
    ScriptedSoundReset();
    SoundReset();
    ClearParticles();
    ScriptedSetPresentCost(presentCost);
    ScriptKey(titleKeyAt, "t");
}

void RunScriptedShow() {
    try {
        RunShow();
    } catch (const ProgramEnded&) {
    }
    // Clears the hook after the run, since the hook may capture the caller's locals, which are
    // gone once the caller returns.
    ScriptedOnPresent(nullptr);
}

ShowSequence CaptureShowSequence(double fromSeconds, int32_t passes) {
    constexpr double PRESENT_COST = 0.0004;   // about the desktop program's passes per second
    constexpr double TITLE_KEY_AT = 0.5;
    ShowSequence sequence;
    StartScriptedShow(PRESENT_COST, TITLE_KEY_AT);
    std::vector<uint32_t> afterPass;
    ScriptedOnPresent([&] {
        if (ScriptedClock() < fromSeconds) return;
        const int32_t width = Screen().width;
        const int32_t height = Screen().height;
        const uint32_t* frame = FramePixels();
        const size_t words = static_cast<size_t>(width) * height;
        if (sequence.start.empty()) {
            sequence.width = width;
            sequence.height = height;
            sequence.start.assign(frame, frame + words);
            *sequence.startRecord = ScreenRecord();
        } else {
            for (size_t i = 0; i < words; ++i) {
                // Collects the pixels the show wrote after the glow pass, so a replayed glow pass
                // followed by these writes rebuilds this frame.
                if (frame[i] != afterPass[i]) sequence.writes.push_back({static_cast<uint32_t>(i), frame[i]});
            }
            sequence.writesEnd.push_back(sequence.writes.size());
        }
        afterPass.assign(frame, frame + words);
        GlowPass(afterPass.data(), width, height);
        // With passes 2, the first present only sets start, and the third present stores end and
        // stops the run.
        if (static_cast<int32_t>(sequence.writesEnd.size()) < passes) return;
        sequence.end.assign(frame, frame + words);
        throw ProgramEnded{0};
    });
    // If the show ends first, end stays empty.
    RunScriptedShow();
    return sequence;
}
