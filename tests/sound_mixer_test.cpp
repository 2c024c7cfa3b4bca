// The software mixer: resampling, gains, clamping, ramps, ends and loops, voices and their samples.
#include "platform/sound_mixer.h"
#include "platform/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t RATE = 48000;
constexpr uint32_t RAMP_FRAMES = RATE * MIXER_RAMP_MS / 1000;
constexpr int16_t LOUD = 20000;
// The largest change between two output frames of a LOUD signal that ramps over RAMP_FRAMES, with room
// for a ramp out and a ramp in overlapping.
constexpr int32_t SMOOTH_STEP = 2 * LOUD / static_cast<int32_t>(RAMP_FRAMES);

std::shared_ptr<SampleStore> Store16(const std::vector<int16_t>& samples) {
    auto store = std::make_shared<SampleStore>(samples.size() * sizeof(int16_t));
    std::memcpy(store->data(), samples.data(), store->size());
    return store;
}

std::shared_ptr<SampleStore> Constant16(int16_t value, size_t frames) {
    return Store16(std::vector<int16_t>(frames, value));
}

// Interleaved stereo output frames.
struct Block {
    std::vector<int16_t> samples;

    size_t Frames() const { return samples.size() / 2; }
    int16_t Left(size_t frame) const { return samples[2 * frame]; }
    int16_t Right(size_t frame) const { return samples[2 * frame + 1]; }
};

// The largest change of the left channel from one frame to the next, starting from `before`.
int32_t LargestStep(int32_t before, const Block& block) {
    int32_t largest = 0;
    for (size_t i = 0; i < block.Frames(); ++i) {
        largest = std::max(largest, std::abs(block.Left(i) - before));
        before = block.Left(i);
    }
    return largest;
}

class MixerTest : public ::testing::Test {
protected:
    SoundMixer mixer{RATE};

    int32_t Add(std::shared_ptr<SampleStore> store, uint16_t channels, uint16_t bits, uint32_t frequency) {
        const int32_t voice = mixer.AddVoice({std::move(store), channels, bits, frequency, SOUND_VOLUME_FULL, 0});
        EXPECT_GE(voice, 0);
        return voice;
    }

    int32_t AddMono16(std::shared_ptr<SampleStore> store) { return Add(std::move(store), 1, 16, RATE); }

    Block Mix(size_t frames) {
        Block block{std::vector<int16_t>(frames * 2, 0x5555)};
        mixer.Mix(block.samples.data(), static_cast<uint32_t>(frames));
        return block;
    }
};

TEST_F(MixerTest, SilentWithoutPlayingVoices) {
    Block empty = Mix(300);
    EXPECT_TRUE(std::all_of(empty.samples.begin(), empty.samples.end(), [](int16_t s) { return s == 0; }));

    AddMono16(Constant16(LOUD, 1000));
    Block stopped = Mix(300);
    EXPECT_TRUE(std::all_of(stopped.samples.begin(), stopped.samples.end(), [](int16_t s) { return s == 0; }));
}

// Full volume, centre: the output is the sampled wave read at frequency / RATE frames per output
// frame, between the samples as the wave itself (a slow sine, well inside the pass band; the source
// loops over whole periods, so the loop point is seamless).
TEST_F(MixerTest, ReproducesSamplesResampledToTheOutputRate) {
    struct Case {
        uint16_t bits;
        uint16_t channels;
        uint32_t formatRate;
        uint32_t frequency;
    };
    const Case cases[] = {
        {16, 1, 48000, 48000}, {16, 2, 22050, 22050}, {8, 2, 11025, 11025},
        {8, 1, 11025, 16000},  {16, 1, 48000, 96000}, {16, 2, 44100, 30000},
    };
    constexpr size_t PERIOD = 97;
    constexpr size_t SOURCE_FRAMES = 7 * PERIOD;
    constexpr size_t OUTPUT_FRAMES = 2000;
    constexpr double AMPLITUDE = 16000.0;
    constexpr double PI = 3.14159265358979323846;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << "-bit, " << c.channels << " ch, " << c.frequency << " Hz");
        // The right channel, where there is one, runs a quarter period ahead.
        auto wave = [&](double frame, uint16_t channel) {
            return AMPLITUDE * std::sin(2 * PI * (frame / PERIOD + (channel == 1 ? 0.25 : 0.0)));
        };
        auto store = std::make_shared<SampleStore>(SOURCE_FRAMES * c.channels * c.bits / 8);
        for (size_t i = 0; i < SOURCE_FRAMES * c.channels; ++i) {
            const double value = wave(static_cast<double>(i / c.channels), static_cast<uint16_t>(i % c.channels));
            if (c.bits == 8) {
                (*store)[i] = static_cast<uint8_t>(std::lround(value / 256.0) + 128);
            } else {
                const auto sample = static_cast<int16_t>(std::lround(value));
                std::memcpy(store->data() + 2 * i, &sample, 2);
            }
        }
        // Up to half a quantisation step of the source, a little more where the filter sums the
        // rounding of several samples.
        const double tolerance = c.bits == 8 ? 256.0 : 3.0;
        SoundMixer fresh{RATE};
        const int32_t voice = fresh.AddVoice({store, c.channels, c.bits, c.formatRate, SOUND_VOLUME_FULL, 0});
        fresh.SetFrequency(voice, c.frequency);
        fresh.Play(voice, true);
        std::vector<int16_t> out(OUTPUT_FRAMES * 2);
        fresh.Mix(out.data(), OUTPUT_FRAMES);

        for (size_t frame = RAMP_FRAMES + 1; frame < OUTPUT_FRAMES; ++frame) {
            const double position = static_cast<double>(frame) * c.frequency / RATE;
            for (uint16_t channel = 0; channel < 2; ++channel) {
                const uint16_t from = c.channels == 2 ? channel : 0;
                ASSERT_NEAR(out[2 * frame + channel], wave(position, from), tolerance) << "frame " << frame;
            }
        }
    }
}

// A full-scale tone resampled between the extremes of buffer frequency and common output rates: a
// tone in the pass band comes out at its level, and all else the output holds (mirror images of
// the tone around multiples of the buffer frequency, aliases) lies at least 60 dB below it; a tone
// above the output's Nyquist frequency is removed by as much.
TEST(Resampling, TonesKeepTheirLevelAndLeaveNoImages) {
    struct Case {
        uint32_t frequency;    // buffer frequency
        uint32_t outputRate;
        double tone;           // Hz as played
        bool passes;           // below the output's Nyquist frequency
    };
    const Case cases[] = {
        {11025, 48000, 4000, true},   {11025, 44100, 4410, true},  {11025, 96000, 3000, true},
        {100, 48000, 35, true},       {100, 8000, 40, true},       {22050, 8000, 2500, true},
        {100000, 48000, 15000, true}, {100000, 44100, 35000, false}, {48000, 11025, 9000, false},
    };
    constexpr double FULL_SCALE = 32000.0;
    constexpr double PI = 3.14159265358979323846;
    // Output frames left out at the start: the ramp, and the filter's reach of 12 source frames
    // across the start of the samples (counted twice for room).
    constexpr size_t SKIP_FRAMES = 2000;
    constexpr size_t SKIP_SOURCE_FRAMES = 24;
    constexpr size_t MEASURED = 16384;
    constexpr double PASS_BAND_DB = 0.1;
    constexpr double IMAGES_DB = -60.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tone << " Hz at " << c.frequency << " Hz into " << c.outputRate << " Hz");
        const size_t skip = SKIP_FRAMES + SKIP_SOURCE_FRAMES * c.outputRate / c.frequency;
        const size_t outputFrames = skip + MEASURED;
        const auto sourceFrames = static_cast<size_t>(static_cast<double>(outputFrames) * c.frequency / c.outputRate) + 2000;
        std::vector<int16_t> tone(sourceFrames);
        for (size_t i = 0; i < sourceFrames; ++i)
            tone[i] = static_cast<int16_t>(std::lround(FULL_SCALE * std::sin(2 * PI * c.tone * static_cast<double>(i) / c.frequency)));
        SoundMixer mixer{c.outputRate};
        const int32_t voice = mixer.AddVoice({Store16(tone), 1, 16, 11025, SOUND_VOLUME_FULL, 0});
        mixer.SetFrequency(voice, c.frequency);
        mixer.Play(voice, false);
        std::vector<int16_t> out(outputFrames * 2);
        mixer.Mix(out.data(), static_cast<uint32_t>(outputFrames));

        // Least squares fit of the tone at its frequency as played; what the fit leaves is the rest.
        const double w = 2 * PI * c.tone / c.outputRate;
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (size_t n = skip; n < outputFrames; ++n) {
            const double s = std::sin(w * n), k = std::cos(w * n), y = out[2 * n];
            ss += s * s, cc += k * k, sc += s * k, ys += y * s, yc += y * k;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double rest = 0;
        for (size_t n = skip; n < outputFrames; ++n) {
            const double e = out[2 * n] - (c.passes ? a * std::sin(w * n) + b * std::cos(w * n) : 0.0);
            rest += e * e;
        }
        const double toneRms = FULL_SCALE / std::sqrt(2.0);
        const double restDb = 20 * std::log10(std::sqrt(rest / MEASURED) / toneRms);
        EXPECT_LT(restDb, IMAGES_DB);
        if (c.passes) {
            EXPECT_NEAR(20 * std::log10(std::hypot(a, b) / FULL_SCALE), 0.0, PASS_BAND_DB);
        }
    }
}

// Volume and pan in hundredths of a decibel: -602 halves the amplitude, -2000 leaves a tenth;
// positive pan attenuates the left channel, negative the right, and either end silences one side.
TEST_F(MixerTest, VolumeAndPanAttenuateInDecibels) {
    struct Case {
        int32_t volume;
        int32_t pan;
        int32_t left;
        int32_t right;
    };
    const Case cases[] = {
        {0, 0, 20000, 20000},       {-602, 0, 10000, 10000},   {0, 602, 10000, 20000},
        {0, -2000, 20000, 2000},    {-1000, 1000, 2000, 6325}, {-10000, 0, 0, 0},
        {0, 10000, 0, 20000},       {0, -10000, 20000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << ", pan " << c.pan);
        SoundMixer fresh{RATE};
        const int32_t voice = fresh.AddVoice({Constant16(LOUD, 500), 1, 16, RATE, SOUND_VOLUME_FULL, 0});
        fresh.Play(voice, true);
        std::vector<int16_t> out(2000);
        fresh.Mix(out.data(), 500);
        fresh.SetVolume(voice, c.volume);   // while playing, as the show does
        fresh.SetPan(voice, c.pan);
        fresh.Mix(out.data(), 1000);
        EXPECT_NEAR(out[2 * 999], c.left, 3);
        EXPECT_NEAR(out[2 * 999 + 1], c.right, 3);
    }
}

// The voices are summed first and clamped once: a large intermediate sum that a later voice brings
// back into range is not clipped.
TEST_F(MixerTest, ClampsTheSumOnceWhenWritingOut) {
    struct Case {
        std::vector<int16_t> voices;
        int16_t expected;
    };
    const Case cases[] = {
        {{30000, 30000, -30000}, 30000},
        {{-30000, -30000, 30000}, -30000},
        {{30000, 30000}, 32767},
        {{-30000, -30000}, -32768},
        {{20000, -20000, 20000, -20000, 12345}, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "expecting " << c.expected);
        SoundMixer fresh{RATE};
        for (int16_t level : c.voices)
            fresh.Play(fresh.AddVoice({Constant16(level, 100), 1, 16, RATE, SOUND_VOLUME_FULL, 0}), true);
        std::vector<int16_t> out(1000);
        fresh.Mix(out.data(), 500);
        EXPECT_EQ(out[2 * 499], c.expected);
        EXPECT_EQ(out[2 * 499 + 1], c.expected);
    }
}

TEST_F(MixerTest, PlayRampsInFromTheFirstFrameOfTheNextBlock) {
    const int32_t voice = AddMono16(Constant16(LOUD, 1000));
    Mix(100);
    mixer.Play(voice, true);
    const Block block = Mix(RAMP_FRAMES + 20);

    EXPECT_GT(block.Left(0), 0);
    EXPECT_LT(block.Left(0), LOUD / 10);
    EXPECT_LE(LargestStep(0, block), SMOOTH_STEP);
    EXPECT_EQ(block.Left(RAMP_FRAMES + 10), LOUD);
}

TEST_F(MixerTest, PlayOnceStopsAtItsEndAndGoesBackToTheStart) {
    constexpr size_t FRAMES = 500;
    const int32_t voice = AddMono16(Constant16(LOUD, FRAMES));
    mixer.Play(voice, false);
    EXPECT_EQ(mixer.Status(voice), SOUND_STATUS_PLAYING);

    const Block block = Mix(FRAMES + 100);
    EXPECT_EQ(mixer.Status(voice), 0u);
    EXPECT_EQ(mixer.Position(voice), 0u);
    EXPECT_EQ(block.Left(FRAMES / 2), LOUD);
    EXPECT_LE(LargestStep(0, block), SMOOTH_STEP);   // ramps out before the end instead of dropping
    for (size_t frame = FRAMES; frame < block.Frames(); ++frame) ASSERT_EQ(block.Left(frame), 0) << frame;

    mixer.Play(voice, false);
    EXPECT_EQ(Mix(FRAMES / 2).Left(FRAMES / 4), LOUD);
}

// Shorter than a ramp in and a ramp out: it still sounds, as a rise and a fall.
TEST_F(MixerTest, ShortPlayOnceSampleRisesAndFalls) {
    const int32_t voice = AddMono16(Constant16(LOUD, RAMP_FRAMES * 2 / 3));
    mixer.Play(voice, false);
    const Block block = Mix(RAMP_FRAMES * 2);

    int16_t peak = 0;
    for (size_t i = 0; i < block.Frames(); ++i) peak = std::max(peak, block.Left(i));
    EXPECT_GT(peak, LOUD / 4);
    EXPECT_LE(LargestStep(0, block), SMOOTH_STEP);
    EXPECT_EQ(block.Left(block.Frames() - 1), 0);
    EXPECT_EQ(mixer.Status(voice), 0u);
}

TEST_F(MixerTest, LoopingVoiceWraps) {
    constexpr size_t FRAMES = 300;
    constexpr size_t MIXED = 1000;
    std::vector<int16_t> ramp(FRAMES);
    for (size_t i = 0; i < FRAMES; ++i) ramp[i] = static_cast<int16_t>(100 * i);
    const int32_t voice = AddMono16(Store16(ramp));
    mixer.Play(voice, true);

    const Block block = Mix(MIXED);
    for (size_t frame = RAMP_FRAMES + 1; frame < MIXED; ++frame)
        ASSERT_EQ(block.Left(frame), ramp[frame % FRAMES]) << frame;
    EXPECT_EQ(mixer.Status(voice), SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    EXPECT_EQ(mixer.Position(voice), MIXED % FRAMES * sizeof(int16_t));
}

TEST_F(MixerTest, StopFadesOutAndHaltsWithoutRewinding) {
    const int32_t voice = AddMono16(Constant16(LOUD, 5000));
    mixer.Play(voice, true);
    const Block playing = Mix(500);
    const uint32_t stoppedAt = mixer.Position(voice);
    mixer.Stop(voice);
    EXPECT_EQ(mixer.Status(voice), 0u);

    const Block after = Mix(300);
    EXPECT_GT(after.Left(0), LOUD - SMOOTH_STEP);   // decays from where it was, no jump to 0
    for (size_t i = 1; i < after.Frames(); ++i) ASSERT_LE(after.Left(i), after.Left(i - 1)) << i;
    EXPECT_EQ(after.Left(RAMP_FRAMES + 1), 0);
    EXPECT_LE(LargestStep(playing.Left(playing.Frames() - 1), after), SMOOTH_STEP);
    EXPECT_EQ(mixer.Position(voice), stoppedAt);
}

// Sending a playing voice back to its start, the ways the show can: the old position fades out as
// the new one fades in, without a jump, and the voice then plays its start.
TEST_F(MixerTest, RestartingCrossfadesWithoutAJump) {
    std::vector<int16_t> quietThenLoud(2000, 0);
    std::fill(quietThenLoud.begin() + 1000, quietThenLoud.end(), LOUD);
    const std::function<void(SoundMixer&, int32_t)> restarts[] = {
        [](SoundMixer& m, int32_t v) { m.Stop(v); m.SetPosition(v, 0); m.Play(v, true); },
        [](SoundMixer& m, int32_t v) { m.SetPosition(v, 0); },
        [](SoundMixer& m, int32_t v) { m.Stop(v); m.Play(v, true); m.SetPosition(v, 0); },
    };
    for (size_t i = 0; i < std::size(restarts); ++i) {
        SCOPED_TRACE(::testing::Message() << "restart " << i);
        SoundMixer fresh{RATE};
        const int32_t voice = fresh.AddVoice({Store16(quietThenLoud), 1, 16, RATE, SOUND_VOLUME_FULL, 0});
        fresh.Play(voice, true);
        std::vector<int16_t> out(2400);
        fresh.Mix(out.data(), 1200);
        ASSERT_EQ(out[2 * 1199], LOUD);

        restarts[i](fresh, voice);
        Block after{std::vector<int16_t>(800)};
        fresh.Mix(after.samples.data(), 400);
        EXPECT_LE(LargestStep(LOUD, after), SMOOTH_STEP);
        EXPECT_EQ(after.Left(399), 0);
        EXPECT_EQ(fresh.Status(voice), SOUND_STATUS_PLAYING | SOUND_STATUS_LOOPING);
    }
}

TEST_F(MixerTest, VoicesOverTheSameSamplesKeepTheirOwnPositions) {
    const auto store = Constant16(0, 1000);
    const int32_t first = AddMono16(store);
    const int32_t second = AddMono16(store);
    mixer.Play(first, true);
    Mix(200);
    EXPECT_EQ(mixer.Position(first), 200 * sizeof(int16_t));
    EXPECT_EQ(mixer.Position(second), 0u);
    EXPECT_EQ(mixer.Status(second), 0u);

    std::fill_n(reinterpret_cast<int16_t*>(store->data()), 1000, int16_t{LOUD / 2});   // heard by both
    mixer.Play(second, true);
    EXPECT_EQ(Mix(500).Left(499), LOUD);
}

TEST_F(MixerTest, SamplesAreReleasedWithTheirLastVoice) {
    auto store = Constant16(LOUD, 100);
    const std::weak_ptr<SampleStore> watch = store;
    const int32_t first = AddMono16(store);
    const int32_t second = AddMono16(store);
    store.reset();
    mixer.Play(first, true);
    Mix(50);

    mixer.RemoveVoice(first);
    mixer.RemoveVoice(second);
    EXPECT_FALSE(watch.expired()) << "the playing voice keeps its samples while it fades out";
    Mix(RAMP_FRAMES + 10);
    mixer.AddVoice({Constant16(0, 10), 1, 16, RATE, 0, 0});   // slots are reclaimed on the way
    EXPECT_TRUE(watch.expired());
}

// Releasing a buffer while it plays, as a shut-down does, fades it out instead of cutting it off.
TEST_F(MixerTest, RemovingAnAudibleVoiceFadesItOut) {
    const int32_t voice = AddMono16(Constant16(LOUD, 5000));
    mixer.Play(voice, true);
    const Block playing = Mix(500);
    mixer.RemoveVoice(voice);
    EXPECT_TRUE(mixer.Sounding());
    const Block after = Mix(300);
    EXPECT_LE(LargestStep(playing.Left(playing.Frames() - 1), after), SMOOTH_STEP);
    EXPECT_EQ(after.Left(RAMP_FRAMES + 1), 0);
    EXPECT_FALSE(mixer.Sounding());
}

TEST_F(MixerTest, SlotsAreLimitedAndReused) {
    const auto store = Constant16(LOUD, 10);
    std::vector<int32_t> voices;
    for (int32_t i = 0; i < MIXER_VOICES; ++i) voices.push_back(AddMono16(store));
    EXPECT_EQ(mixer.AddVoice({store, 1, 16, RATE, 0, 0}), -1);

    mixer.RemoveVoice(voices[5]);
    mixer.RemoveVoice(voices[9]);
    EXPECT_EQ(mixer.AddVoice({std::make_shared<SampleStore>(1), 1, 16, RATE, 0, 0}), -1);   // not one frame
    EXPECT_EQ(mixer.AddVoice({store, 1, 16, RATE, 0, 0}), voices[5]);
}

}  // namespace
