// The glow pass against a plain copy of the same frame, and on a frame of the show against an
// in-place read-add-write pass over it; and on a sequence of passes of the show, the pass
// through the frame's record against the whole pass and that in-place pass.
//
// Compare medians: ./fireworks_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include "particles/glow.h"
#include "platform/frame_record.h"
#include "show_frame.h"
#include "show_sequence.h"
#include "show_like_frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t WIDTH = 800;
constexpr int32_t HEIGHT = 600;
constexpr size_t FRAME_WORDS = static_cast<size_t>(WIDTH) * HEIGHT;
constexpr double FRAME_PIXELS = static_cast<double>(FRAME_WORDS);
// Rows 1..HEIGHT-16, words 0..WIDTH-2.
constexpr double REWRITTEN_PIXELS = static_cast<double>(WIDTH - 1) * (HEIGHT - 1 - GLOW_KEPT_BOTTOM_ROWS);
constexpr uint32_t SEED = 2024;

std::vector<uint32_t> ShowLikeFrame() {
    std::vector<uint32_t> frame(FRAME_WORDS);
    DrawShowLikeFrame(frame.data(), WIDTH, HEIGHT, SEED);
    return frame;
}

const std::vector<uint32_t>& SettledFrame() {
    static const std::vector<uint32_t> frame = ShowLikeFrame();
    return frame;
}

// Time per pixel, printed with its unit (e.g. 470ps = 0.47 ns per pixel).
void SetTimePerPixel(benchmark::State& state, double pixels) {
    state.counters["time_per_px"] =
        benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The yardstick: one copy of the whole 1.92 MB frame (time_per_px per frame pixel).
void BM_FrameCopy(benchmark::State& state) {
    const std::vector<uint32_t>& source = SettledFrame();
    std::vector<uint32_t> target(FRAME_WORDS);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), FRAME_WORDS * sizeof(uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    SetTimePerPixel(state, FRAME_PIXELS);
}

// Each iteration restores the settled frame, untimed, and times one pass over it
// (time_per_px per rewritten pixel). Passing over the same frame again and again would not do:
// the rows above the cleared strip lose alpha every pass, so the frame drifts towards all 0,
// which the pass skips almost for free.
void RunPass(benchmark::State& state, void (*pass)(uint32_t*, int32_t, int32_t)) {
    const std::vector<uint32_t>& settled = SettledFrame();
    std::vector<uint32_t> frame(FRAME_WORDS);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data(), settled.data(), FRAME_WORDS * sizeof(uint32_t));
        state.ResumeTiming();
        pass(frame.data(), WIDTH, HEIGHT);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetTimePerPixel(state, REWRITTEN_PIXELS);
}

// The frame the glow pass meets in a real run of the show, read from bench/show_frame.rle.
const show_frame::Frame& ShowFrame() {
    static const show_frame::Frame frame = show_frame::Load(SHOW_FRAME_FILE);
    return frame;
}

// Each iteration restores the show frame, untimed, and times `pass` over it.
template <typename Pass>
void RunOnShowFrame(benchmark::State& state, Pass pass) {
    const show_frame::Frame& shown = ShowFrame();
    if (shown.pixels.empty()) {
        state.SkipWithError("cannot read " SHOW_FRAME_FILE);
        return;
    }
    std::vector<uint32_t> frame(shown.pixels.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data(), shown.pixels.data(), frame.size() * sizeof(uint32_t));
        state.ResumeTiming();
        pass(frame.data(), shown.width, shown.height);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    SetTimePerPixel(state, static_cast<double>(shown.width - 1) * (shown.height - 1 - GLOW_KEPT_BOTTOM_ROWS));
}

// The floor for a pass over the show frame: every word the glow pass may rewrite is read, added
// to and written back, in place, with nothing skipped.
void InPlaceAdd(uint32_t* frame, int32_t rowWords, int32_t rows) {
    for (int32_t row = 1; row <= rows - 1 - GLOW_KEPT_BOTTOM_ROWS; ++row) {
        uint32_t* line = frame + static_cast<std::ptrdiff_t>(row) * rowWords;
        for (int32_t word = 0; word <= rowWords - 2; ++word) line[word] += 0x01010101u;
    }
}

void BM_GlowPassShowFrame(benchmark::State& state) { RunOnShowFrame(state, GlowPass); }
void BM_InPlaceFloorShowFrame(benchmark::State& state) { RunOnShowFrame(state, InPlaceAdd); }

// Every kernel this processor runs on the show frame, registered as BM_GlowKernelShowFrame/<name>.
int RegisterKernelsOnShowFrame() {
    GlowKernel kernels[GLOW_KERNELS_MAX];
    const int32_t count = ListGlowKernels(kernels);
    for (int32_t i = 0; i < count; ++i) {
        const GlowPassFunction pass = kernels[i].pass;
        benchmark::RegisterBenchmark((std::string("BM_GlowKernelShowFrame/") + kernels[i].name).c_str(),
                                     [pass](benchmark::State& state) { RunOnShowFrame(state, pass); })
            ->Unit(benchmark::kMicrosecond);
    }
    return count;
}
const int registeredKernels = RegisterKernelsOnShowFrame();

// ---- a sequence of passes of the show ----

const ShowSequence& Sequence() {
    static const ShowSequence sequence = CaptureShowSequence(SHOW_SEQUENCE_FROM, SHOW_SEQUENCE_PASSES);
    return sequence;
}

// CPU time of the calling thread: the machines these run on are shared, and a pass preempted
// half-way would count the other program's time as well.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

// Replays the sequence: `pass` before each pass's writes, which go into the frame and its record
// untimed. The time reported is the thread's CPU time in all the sequence's passes; us_per_pass,
// in one pass.
template <typename Pass>
void RunSequence(benchmark::State& state, Pass pass, bool checkEnd) {
    const ShowSequence& sequence = Sequence();
    if (sequence.end.empty()) {
        state.SkipWithError("the scripted show ended early");
        return;
    }
    using Clock = ThreadClock;
    std::vector<uint32_t> frame;
    auto record = std::make_unique<FrameRecord>();
    double passSeconds = 0;
    for (auto _ : state) {
        Clock::duration spent{};
        const bool endsOnShow = ReplayShowSequence(sequence, frame, *record, [&](uint32_t* pixels, FrameRecord& kept) {
            const Clock::time_point start = Clock::now();
            pass(pixels, kept);
            spent += Clock::now() - start;
        });
        const double seconds = std::chrono::duration<double>(spent).count();
        state.SetIterationTime(seconds);
        passSeconds += seconds;
        if (checkEnd && !endsOnShow) state.SkipWithError("the replayed passes did not end on the show's frame");
    }
    const double passes = static_cast<double>(sequence.writesEnd.size());
    state.counters["us_per_pass"] = benchmark::Counter(1e6 * passSeconds / passes, benchmark::Counter::kAvgIterations);
}

void BM_GlowRecordedShowSequence(benchmark::State& state) {
    RunSequence(state, [](uint32_t* frame, FrameRecord& record) { GlowPassRecorded(frame, WIDTH, HEIGHT, record); }, true);
}
void BM_GlowPassShowSequence(benchmark::State& state) {
    RunSequence(state, [](uint32_t* frame, FrameRecord&) { GlowPass(frame, WIDTH, HEIGHT); }, true);
}
// The floor costs the same whatever the frame holds, so the frames it leaves need not be the show's.
void BM_InPlaceFloorShowSequence(benchmark::State& state) {
    RunSequence(state, [](uint32_t* frame, FrameRecord&) {
        InPlaceAdd(frame, WIDTH, HEIGHT);
        benchmark::ClobberMemory();
    }, false);
}

void BM_GlowPass(benchmark::State& state) { RunPass(state, GlowPass); }
void BM_GlowPassPortable(benchmark::State& state) { RunPass(state, GlowPassPortable); }
void BM_GlowPassReference(benchmark::State& state) { RunPass(state, GlowPassReference); }

}  // namespace

BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowPassPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowPassReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowPassShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceFloorShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowRecordedShowSequence)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlowPassShowSequence)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceFloorShowSequence)->UseManualTime()->Unit(benchmark::kMicrosecond);
