// One frame of the show: the glow pass, then every live particle at full colour.
#include "particles/renderer.h"

#include "particles/glow.h"
#include "particles/pool.h"
#include "platform/display.h"
#include "platform/frame_record.h"

#include <cmath>

namespace {

// Positions are floored, not rounded. Pixels outside the frame are skipped, although the motion
// pass and the launchers keep every live particle well inside it. Each pixel goes into the
// frame's record, for the next glow pass and for the display.
void Put(uint32_t* frame, int64_t frameWords, int64_t word, uint32_t color) {
    if (word < 0 || word >= frameWords) return;
    frame[word] = color;
    MarkWrittenWord(ScreenRecord(), word);
}

void PlotParticles(uint32_t* frame, int32_t rowWords, int32_t rows) {
    const int64_t frameWords = static_cast<int64_t>(rowWords) * rows;
    const ParticlePool& pool = Particles();
    for (const Particle& p : pool.slots) {
        if (p.life <= 0) continue;
        const int64_t word = static_cast<int64_t>(std::floor(p.x)) + static_cast<int64_t>(std::floor(p.y)) * rowWords;
        Put(frame, frameWords, word, p.color);
        if (p.kind != KIND_STAR) continue;
        Put(frame, frameWords, word + 1, p.color);
        Put(frame, frameWords, word - 1, p.color);
        Put(frame, frameWords, word + rowWords, p.color);
    }
}

}  // namespace

void RenderFrame() {
    uint32_t* frame = FramePixels();
    const ScreenMetrics& screen = Screen();
    const int32_t rowWords = screen.pitch / 4;
    LockFrame();
    GlowPassRecorded(frame, rowWords, screen.height, ScreenRecord());
    PlotParticles(frame, rowWords, screen.height);
    UnlockFrame(-1, -1);
}
