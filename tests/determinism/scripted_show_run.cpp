// One fixed scripted run of the whole show, printed as a hash of every presented frame and of the
// particle pool, so that two builds of the program can be compared line by line.
//
// Usage: scripted_show_run [SHOW_SECONDS [PERTURBED_FRAME]]
// The title is left at 0.5 s, a few ordinary keys come during the show, Esc at SHOW_SECONDS
// (default 30), then the ending runs to the program's end. Each frame hand-off costs 0.4 ms of
// virtual time, so the loop runs about as many passes per second as the desktop program. The
// samples are read from the working directory. PERTURBED_FRAME flips one bit of one pixel of that
// frame before it is hashed: a way to see a comparison fail and name the frame.
//
// Output, one line each:
//   frame N CLOCK FRAME_HASH POOL_HASH   (N from 1; CLOCK in seconds; POOL_HASH covers the clock)
//   end CODE presents=P retraces=R draws=D sound_calls=S SOUND_HASH FRAME_HASH POOL_HASH
#include "particles/pool.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/scripted/sound_output_scripted.h"
#include "show/show.h"
#include "sound/sound.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double DEFAULT_SHOW_SECONDS = 30.0;
constexpr double PRESENT_COST = 0.0004;      // seconds of virtual time per frame hand-off
constexpr double TITLE_KEY_AT = 0.5;         // seconds
constexpr double TIME_LIMIT_MARGIN = 60.0;   // seconds past Esc before the run counts as stuck
constexpr int32_t PERTURBED_PIXEL = 300 * DISPLAY_WIDTH + 400;
constexpr char ESC[] = "\x1b";

// Ordinary keys during the show, as fractions of its length: the show must ignore them alike.
struct ScriptedKey {
    double fraction;
    const char* key;
};
constexpr ScriptedKey SHOW_KEYS[] = {{0.25, "a"}, {0.5, " "}, {0.75, "x"}};

// Frames are hashed two pixels at a time in eight independent lanes, so that hashing a whole frame
// on every hand-off stays cheap next to drawing it. Each step (h ^ w) × odd is one-to-one in h and
// in w, so a lane that sees one different word stays different to its end.
constexpr uint64_t HASH_MULTIPLIER = 0x9E3779B97F4A7C15u;
constexpr int HASH_LANES = 8;

uint64_t Mix(uint64_t h, uint64_t value) {
    h = (h ^ value) * HASH_MULTIPLIER;
    return h ^ (h >> 29);
}

uint64_t HashWords(const uint32_t* words, int32_t count) {
    uint64_t lane[HASH_LANES] = {1, 2, 3, 4, 5, 6, 7, 8};
    int32_t i = 0;
    for (; i + 2 * HASH_LANES <= count; i += 2 * HASH_LANES) {
        for (int k = 0; k < HASH_LANES; ++k) {
            uint64_t pair = 0;
            std::memcpy(&pair, words + i + 2 * k, sizeof pair);
            lane[k] = (lane[k] ^ pair) * HASH_MULTIPLIER;
        }
    }
    uint64_t h = static_cast<uint64_t>(count);
    for (; i < count; ++i) h = Mix(h, words[i]);
    for (uint64_t value : lane) h = Mix(h, value);
    return h;
}

template <typename T>
uint64_t Bits(T value) {
    static_assert(sizeof(T) <= sizeof(uint64_t));
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

uint64_t FrameHash() { return HashWords(FramePixels(), DISPLAY_WIDTH * DISPLAY_HEIGHT); }

// Every field of every slot, free or not, and the clock.
uint64_t PoolHash() {
    uint64_t h = Bits(ScriptedClock());
    for (const Particle& p : Particles().slots) {
        for (float f : {p.x, p.y, p.vx, p.vy}) h = Mix(h, Bits(f));
        h = Mix(h, Bits(p.life));
        h = Mix(h, p.color);
        h = Mix(h, Bits(p.kind));
    }
    return h;
}

uint64_t SoundCallsHash() {
    uint64_t h = 0;
    for (const SoundCallRecord& call : ScriptedSoundCalls()) {
        h = Mix(h, static_cast<uint64_t>(call.call));
        h = Mix(h, Bits(call.buffer));
        for (int64_t arg : call.args) h = Mix(h, Bits(arg));
        h = Mix(h, Bits(call.result));
    }
    return h;
}

void PrintFrame(int64_t frame) {
    std::printf("frame %" PRId64 " %.6f %016" PRIx64 " %016" PRIx64 "\n", frame, ScriptedClock(), FrameHash(),
                PoolHash());
}

void ScriptTheRun(double showSeconds, int64_t perturbedFrame) {
    ScriptedReset();
    ScriptedSoundReset();
    SoundReset();
    ClearParticles();
    ScriptedSetPresentCost(PRESENT_COST);
    ScriptedSetTimeLimit(showSeconds + TIME_LIMIT_MARGIN);
    ScriptKey(TITLE_KEY_AT, "t");
    for (const ScriptedKey& key : SHOW_KEYS) ScriptKey(TITLE_KEY_AT + key.fraction * showSeconds, key.key);
    ScriptKey(showSeconds, ESC);
    ScriptedOnPresent([perturbedFrame] {
        const int64_t frame = ScriptedPresents();
        if (frame == perturbedFrame) FramePixels()[PERTURBED_PIXEL] ^= 1u;
        PrintFrame(frame);
    });
}

}  // namespace

int main(int argc, char** argv) {
    const double showSeconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SHOW_SECONDS;
    const int64_t perturbedFrame = argc > 2 ? std::atoll(argv[2]) : 0;
    if (showSeconds <= TITLE_KEY_AT) {
        std::fprintf(stderr, "scripted_show_run: the show must last longer than %.1f s\n", TITLE_KEY_AT);
        return 2;
    }
    ScriptTheRun(showSeconds, perturbedFrame);
    int32_t code = 0;
    try {
        RunShow();
    } catch (const ProgramEnded& ended) {
        code = ended.code;
    } catch (const ScriptExhausted& exhausted) {
        std::fprintf(stderr, "scripted_show_run: %s at %.6f s\n", exhausted.what.c_str(), ScriptedClock());
        return 2;
    }
    std::printf("end %d presents=%" PRId64 " retraces=%" PRId64 " draws=%" PRId64 " sound_calls=%zu %016" PRIx64
                " %016" PRIx64 " %016" PRIx64 "\n",
                static_cast<int>(code), ScriptedPresents(), ScriptedRetraces(), ScriptedRandomDraws(),
                ScriptedSoundCalls().size(), SoundCallsHash(), FrameHash(), PoolHash());
    return 0;
}
