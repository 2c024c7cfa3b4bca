// The mixer under the show's load: voices of 8-bit stereo 11025 Hz samples, each at its own
// frequency, volume and pan, mixed into 48 kHz stereo one device block at a time. The argument is the
// number of voices playing; the show plays up to 8. BM_MixBlockAbove has its voices set above the
// output rate (at 88200..100000 Hz), where the resampling filter widens.
//
// Compare medians: ./sound_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
// Time per iteration is one device block, which is also how long the audio callback holds the
// mixer's lock. ns_per_frame is the time per output frame; core_percent is the share of one core
// that mixing takes while the stream plays in real time (both print with an "s" after the number,
// which the library adds to every inverted rate).
#include "platform/sound_mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t OUTPUT_RATE = 48000;
constexpr uint32_t SOURCE_RATE = 11025;
constexpr uint16_t SOURCE_CHANNELS = 2;
constexpr uint16_t SOURCE_BITS = 8;
constexpr size_t SOURCE_FRAMES = SOURCE_RATE;   // one second, looping
constexpr uint32_t SEED = 2024;
constexpr double PERCENT = 100.0;

// A decaying noisy burst like a launch sound, in 8-bit unsigned stereo.
std::shared_ptr<SampleStore> LaunchLikeSamples() {
    auto store = std::make_shared<SampleStore>(SOURCE_FRAMES * SOURCE_CHANNELS);
    uint32_t state = SEED;
    for (size_t i = 0; i < store->size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / (1u << 24) * 2.0 - 1.0;
        const double envelope = std::exp(-3.0 * static_cast<double>(i) / static_cast<double>(store->size()));
        (*store)[i] = static_cast<uint8_t>(128.0 + 120.0 * envelope * noise);
    }
    return store;
}

// Mixes blocks of `voices` voices, voice i at frequency(i).
template <typename Frequency>
void MixBlocks(benchmark::State& state, Frequency frequencyOf) {
    const auto voices = static_cast<int32_t>(state.range(0));
    const auto samples = LaunchLikeSamples();
    SoundMixer mixer{OUTPUT_RATE};
    for (int32_t i = 0; i < voices; ++i) {
        const uint32_t frequency = frequencyOf(i);
        const int32_t volume = -150 * (i % 8);
        const int32_t pan = -2100 + 600 * (i % 8);
        const int32_t voice =
            mixer.AddVoice({samples, SOURCE_CHANNELS, SOURCE_BITS, frequency, volume, pan});
        mixer.SetPosition(voice, static_cast<uint32_t>(i * 997 % SOURCE_FRAMES) * SOURCE_CHANNELS);
        mixer.Play(voice, true);
    }
    std::vector<int16_t> block(SOUND_DEVICE_BLOCK_FRAMES * 2);
    for (auto _ : state) {
        mixer.Mix(block.data(), SOUND_DEVICE_BLOCK_FRAMES);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double frames = SOUND_DEVICE_BLOCK_FRAMES;
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] = benchmark::Counter(
        frames / (OUTPUT_RATE * PERCENT), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MixBlock(benchmark::State& state) {
    MixBlocks(state, [](int32_t i) { return SOURCE_RATE * (80 + 7 * (i % 8)) / 100; });   // 0.8x .. 1.29x pitch
}
BENCHMARK(BM_MixBlock)->Arg(1)->Arg(8)->Arg(64);

void BM_MixBlockAbove(benchmark::State& state) {
    MixBlocks(state, [](int32_t i) { return SOURCE_RATE * (800 + 15 * (i % 8)) / 100; });   // 8x .. 9.05x
}
BENCHMARK(BM_MixBlockAbove)->Arg(1)->Arg(8);

}  // namespace
