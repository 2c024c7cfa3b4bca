// Times the glow pass on two fixed frames and prints medians, built natively and as WebAssembly
// so that both can be run side by side on one machine (bench/glow_wasm_vs_native.sh).
//
// Usage: glow_rate [PASSES]
// The frames: "dense", the benchmark's show-like frame (lit everywhere above a cleared strip), and
// "sparse", a real frame of the show 10 s into a scripted run, where most pixels are exactly 0.
// Each pass starts from a fresh copy of its frame (copied untimed), as the pass dims what it
// rewrites. Output lines, for a script to read:
//   kernel NAME                          the kernel GlowPass runs on this processor
//   frame NAME ZERO_PERCENT HASH HASH    share of pixels that are exactly 0; hashes of the frame
//                                        before and after one GlowPass, to check that both builds
//                                        time the same frames and agree on the result
//   median FRAME PASS MICROSECONDS       median time of one pass over PASSES passes
#include "particles/glow.h"
#include "particles/pool.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "platform/scripted/sound_output_scripted.h"
#include "show/show.h"
#include "show_like_frame.h"
#include "sound/sound.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t WIDTH = DISPLAY_WIDTH;
constexpr int32_t HEIGHT = DISPLAY_HEIGHT;
constexpr size_t FRAME_WORDS = static_cast<size_t>(WIDTH) * HEIGHT;
constexpr uint32_t DENSE_SEED = 2024;          // the seed of the benchmark's show-like frame
constexpr double SPARSE_FRAME_AT = 10.0;       // seconds of virtual time into the scripted run
constexpr double PRESENT_COST = 0.0004;        // about the desktop program's passes per second
constexpr double TITLE_KEY_AT = 0.5;           // seconds
constexpr int DEFAULT_PASSES = 301;
constexpr int WARM_UP_PASSES = 20;

using Pass = void (*)(uint32_t*, int32_t, int32_t);

struct NamedPass {
    const char* name;
    Pass pass;
};
// The SSE2 kernel by name: in WebAssembly it is the one GlowPass runs (emscripten maps SSE2 onto
// WebAssembly SIMD), natively GlowPass may choose a wider one, so the two builds compare like with like.
constexpr NamedPass PASSES[] = {
#if defined(__SSE2__)
    {"GlowPassSse2", GlowPassSse2},
#endif
    {"GlowPass", GlowPass},
    {"GlowPassPortable", GlowPassPortable},
};

// The kernel GlowPass runs on this processor: the last one listed.
const char* GlowPassKernel() {
    GlowKernel kernels[GLOW_KERNELS_MAX];
    const int32_t count = ListGlowKernels(kernels);
    return kernels[count - 1].name;
}

struct NamedFrame {
    const char* name;
    std::vector<uint32_t> words;
};

std::vector<uint32_t> DenseFrame() {
    std::vector<uint32_t> frame(FRAME_WORDS);
    DrawShowLikeFrame(frame.data(), WIDTH, HEIGHT, DENSE_SEED);
    return frame;
}

// Runs the show through the scripted display without samples (each missing one is reported and
// skipped) and keeps the first frame presented at or after SPARSE_FRAME_AT.
std::vector<uint32_t> SparseShowFrame() {
    ScriptedReset();
    ScriptedSoundReset();
    SoundReset();
    ClearParticles();
    ScriptedSetPresentCost(PRESENT_COST);
    ScriptKey(TITLE_KEY_AT, "t");
    std::vector<uint32_t> frame;
    ScriptedOnPresent([&frame] {
        if (ScriptedClock() < SPARSE_FRAME_AT) return;
        frame.assign(FramePixels(), FramePixels() + FRAME_WORDS);
        throw ProgramEnded{0};
    });
    try {
        RunShow();
    } catch (const ProgramEnded&) {
    }
    ScriptedOnPresent(nullptr);
    return frame;
}

double ZeroPercent(const std::vector<uint32_t>& frame) {
    return 100.0 * static_cast<double>(std::count(frame.begin(), frame.end(), 0u)) / static_cast<double>(frame.size());
}

// FNV-1a over the pixels: only run twice per frame, so it need not be fast.
uint64_t FrameHash(const std::vector<uint32_t>& frame) {
    constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325u;
    constexpr uint64_t FNV_PRIME = 0x100000001B3u;
    uint64_t h = FNV_OFFSET;
    for (uint32_t word : frame) h = (h ^ word) * FNV_PRIME;
    return h;
}

uint64_t HashAfterOnePass(std::vector<uint32_t> frame) {
    GlowPass(frame.data(), WIDTH, HEIGHT);
    return FrameHash(frame);
}

double MedianMicroseconds(const std::vector<uint32_t>& settled, Pass pass, int passes) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint32_t> frame(settled.size());
    std::vector<double> times;
    times.reserve(static_cast<size_t>(passes));
    for (int i = 0; i < WARM_UP_PASSES + passes; ++i) {
        std::memcpy(frame.data(), settled.data(), settled.size() * sizeof(uint32_t));
        const Clock::time_point start = Clock::now();
        pass(frame.data(), WIDTH, HEIGHT);
        const Clock::time_point end = Clock::now();
        if (i >= WARM_UP_PASSES) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + passes / 2, times.end());
    return times[static_cast<size_t>(passes / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : DEFAULT_PASSES;
    if (passes < 1) {
        std::fprintf(stderr, "glow_rate: PASSES must be at least 1\n");
        return 2;
    }
    const NamedFrame frames[] = {{"dense", DenseFrame()}, {"sparse", SparseShowFrame()}};
    if (frames[1].words.size() != FRAME_WORDS) {
        std::fprintf(stderr, "glow_rate: the scripted show ended before %.1f s\n", SPARSE_FRAME_AT);
        return 1;
    }
    std::printf("kernel %s\n", GlowPassKernel());
    for (const NamedFrame& frame : frames) {
        std::printf("frame %s %.1f %016" PRIx64 " %016" PRIx64 "\n", frame.name, ZeroPercent(frame.words),
                    FrameHash(frame.words), HashAfterOnePass(frame.words));
    }
    for (const NamedFrame& frame : frames) {
        for (const NamedPass& pass : PASSES)
            std::printf("median %s %s %.1f\n", frame.name, pass.name, MedianMicroseconds(frame.words, pass.pass, passes));
    }
    return 0;
}
