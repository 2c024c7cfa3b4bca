// Title screen frames: rise and plot of the heat field, reseed and smoothing, retrace wait free.
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "show/title.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int FRAMES_PER_RUN = 120;

void BM_TitleFrame(benchmark::State& state) {
    ScriptedReset();
    OpenDisplay();
    ReadScreenMetrics();
    for (auto _ : state) {
        // The key is due just before the poll of the last frame of this run.
        ScriptKey(ScriptedClock() + (FRAMES_PER_RUN - 0.5) / SCRIPTED_REFRESH_HZ, "k");
        ShowTitleFire();
    }
    // Seconds per frame.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES_PER_RUN,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
