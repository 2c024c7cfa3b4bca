// Passes per second of the show loop on the real display, next to the display's refreshes per
// second. Run it under a real X server: ./loop_rate [seconds]
#include "particles/greeting.h"
#include "particles/pool.h"
#include "platform/display.h"
#include "show/show.h"
#include "show/title.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double DEFAULT_SECONDS = 10.0;

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : DEFAULT_SECONDS;
    if (!OpenDisplay()) EndProgram(1);
    SetDisplayTitle(SHOW_TITLE);
    ReadScreenMetrics();
    SeedRandom(SHOW_SEED);
    double stamp = ClockSeconds();
    BuildGreetingParticles();
    const double start = stamp;
    const int64_t refreshesBefore = DisplayRefreshes();
    int64_t passes = 0;
    int64_t liveSum = 0;
    while (ClockSeconds() - start < seconds && ShowLoopPass(stamp)) {
        ++passes;
        for (const Particle& p : Particles().slots) liveSum += p.life > 0;
    }
    const double elapsed = ClockSeconds() - start;
    std::printf("%.1f s: %.0f passes per second (%.0f live particles on average), %.1f display refreshes per second\n",
                elapsed, passes / elapsed, passes ? static_cast<double>(liveSum) / passes : 0.0,
                (DisplayRefreshes() - refreshesBefore) / elapsed);
    EndProgram(0);
}
