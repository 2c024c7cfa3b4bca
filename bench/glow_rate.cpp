// Times the glow pass on two fixed frames and prints medians, built natively and as WebAssembly
// so that both can be run side by side on one machine (bench/glow_wasm_vs_native.sh).
//
// Usage: glow_rate [PASSES]
// The frames: "dense", the benchmark's show-like frame (lit everywhere above a cleared strip), and
// "sparse", a real frame of the show 10 s into a scripted run, where most pixels are exactly 0.
// Each pass starts from a fresh copy of its frame (copied untimed), as the pass dims what it
// rewrites. And "sequence": the passes the show makes from 10 s on, each followed by what the
// plot wrote then, through the frame's record as the show runs them, with each kernel.
// Output lines, for a script to read:
//   kernel NAME                          the kernel GlowPass runs on this processor
//   frame NAME ZERO_PERCENT HASH HASH    share of pixels that are exactly 0; hashes of the frame
//                                        before and after one GlowPass (for the sequence: its
//                                        first frame and its last), to check that both builds
//                                        time the same frames and agree on the result
//   median FRAME PASS MICROSECONDS       median time of one pass over PASSES passes (for the
//                                        sequence: the median of SEQUENCE_REPLAYS replays' mean)
#include "particles/glow.h"
#include "platform/display.h"
#include "platform/frame_record.h"
#include "platform/scripted/display_scripted.h"
#include "show_like_frame.h"
#include "show_sequence.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
constexpr int SEQUENCE_REPLAYS = 7;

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
    StartScriptedShow(PRESENT_COST, TITLE_KEY_AT);
    std::vector<uint32_t> frame;
    ScriptedOnPresent([&frame] {
        if (ScriptedClock() < SPARSE_FRAME_AT) return;
        frame.assign(FramePixels(), FramePixels() + FRAME_WORDS);
        throw ProgramEnded{0};
    });
    RunScriptedShow();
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

// The median over replays of the sequence of the mean time of one pass through the record with
// `kernel`; negative when a replay does not end on the show's frame.
double SequenceMicroseconds(const ShowSequence& sequence, GlowAreaFunction kernel) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint32_t> frame;
    auto record = std::make_unique<FrameRecord>();
    std::vector<double> times;
    for (int replay = 0; replay <= SEQUENCE_REPLAYS; ++replay) {
        Clock::duration spent{};
        const bool endsOnShow = ReplayShowSequence(sequence, frame, *record, [&](uint32_t* pixels, FrameRecord& kept) {
            const Clock::time_point start = Clock::now();
            GlowPassRecorded(pixels, WIDTH, HEIGHT, kept, kernel);
            spent += Clock::now() - start;
        });
        if (!endsOnShow) return -1;
        const double microseconds = std::chrono::duration<double, std::micro>(spent).count();
        // The first replay warms up.
        if (replay > 0) times.push_back(microseconds / static_cast<double>(sequence.writesEnd.size()));
    }
    std::nth_element(times.begin(), times.begin() + SEQUENCE_REPLAYS / 2, times.end());
    return times[SEQUENCE_REPLAYS / 2];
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
    const ShowSequence sequence = CaptureShowSequence(SHOW_SEQUENCE_FROM, SHOW_SEQUENCE_PASSES);
    if (sequence.end.empty()) {
        std::fprintf(stderr, "glow_rate: the scripted show ended before its sequence of passes\n");
        return 1;
    }
    std::printf("kernel %s\n", GlowPassKernel());
    for (const NamedFrame& frame : frames) {
        std::printf("frame %s %.1f %016" PRIx64 " %016" PRIx64 "\n", frame.name, ZeroPercent(frame.words),
                    FrameHash(frame.words), HashAfterOnePass(frame.words));
    }
    std::printf("frame sequence %.1f %016" PRIx64 " %016" PRIx64 "\n", ZeroPercent(sequence.start),
                FrameHash(sequence.start), FrameHash(sequence.end));
    for (const NamedFrame& frame : frames) {
        for (const NamedPass& pass : PASSES)
            std::printf("median %s %s %.1f\n", frame.name, pass.name, MedianMicroseconds(frame.words, pass.pass, passes));
    }
    GlowKernel kernels[GLOW_KERNELS_MAX];
    const int32_t count = ListGlowKernels(kernels);
    for (int32_t i = 0; i < count; ++i) {
        const double microseconds = SequenceMicroseconds(sequence, kernels[i].area);
        if (microseconds < 0) {
            std::fprintf(stderr, "glow_rate: the %s kernel's replay did not end on the show's frame\n", kernels[i].name);
            return 1;
        }
        std::printf("median sequence Recorded%s %.1f\n", kernels[i].name, microseconds);
    }
    return 0;
}
