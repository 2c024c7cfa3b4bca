// One pass of the show's main loop with a busy pool: motion, launch decision, frame, hand-off.
#include "particles/greeting.h"
#include "particles/pool.h"
#include "particles/renderer.h"
#include "platform/display.h"
#include "platform/scripted/display_scripted.h"
#include "show/show.h"

#include <benchmark/benchmark.h>

namespace {

constexpr float PASS_SECONDS = 0.002f;   // a pass plus its 1 ms sleep on a busy machine
constexpr int WARM_UP_PASSES = 3000;     // six seconds of show: the greeting has burst

void Pass() {
    LaunchIfRoom(UpdateParticles(PASS_SECONDS));
    RenderFrame();
}

void BM_MainLoopPass(benchmark::State& state) {
    ScriptedReset();
    OpenDisplay();
    ReadScreenMetrics();
    ClearParticles();
    SeedRandom(SHOW_SEED);
    BuildGreetingParticles();
    for (int i = 0; i < WARM_UP_PASSES; ++i) Pass();
    int64_t live = 0;
    for (auto _ : state) {
        Pass();
        for (const Particle& p : Particles().slots) live += p.life > 0;
    }
    state.counters["live_particles"] = benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MainLoopPass)->Unit(benchmark::kMicrosecond);

}  // namespace
