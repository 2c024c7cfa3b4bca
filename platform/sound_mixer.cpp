// The software mixer: see sound_mixer.h for what it does and its threading.
//
// A voice plays through a cursor: a 32.32 fixed-point frame position plus a ramp level (0..1) that
// moves by `slope` every output frame. The voice's main cursor is the one that plays; when Stop or
// a jump of position takes it away while audible, it becomes the voice's tail, which keeps playing
// from where it was while it ramps out. That way a stop is a fade and a restart is a crossfade.
#include "platform/sound_mixer.h"

#include "platform/resampler.h"
#include "platform/sound_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int FRACTION_BITS = 32;
constexpr uint64_t FRACTION_ONE = uint64_t{1} << FRACTION_BITS;
constexpr double FRACTION_SCALE = 1.0 / 4294967296.0;
// Frames mixed per pass over the voices; the accumulator holds one chunk.
constexpr uint32_t CHUNK_FRAMES = 256;
constexpr uint32_t OUTPUT_CHANNELS = 2;
constexpr float OUTPUT_MIN = -32768.0f;
constexpr float OUTPUT_MAX = 32767.0f;
constexpr float UNSIGNED_8_ZERO = 128.0f;
constexpr float UNSIGNED_8_TO_16 = 256.0f;
constexpr double HUNDREDTHS_DB_PER_DECADE = 2000.0;   // amplitude = 10^(hundredths of dB / 2000)
constexpr uint32_t MS_PER_SECOND = 1000;

struct Cursor {
    uint64_t position = 0;   // frames, 32.32 fixed point
    float level = 0.0f;      // ramp level, 0..1
    float slope = 0.0f;      // change of level per output frame
    bool looping = false;
    bool active = false;
};

struct SampleView {
    const uint8_t* bytes = nullptr;
    uint32_t frames = 0;
    uint64_t step = 0;   // frames per output frame, 32.32 fixed point
};

// Channel gains at a chunk's first frame and their change per frame, so that volume and pan changes
// glide over a chunk instead of stepping.
struct Gains {
    float left;
    float right;
    float leftSlope;
    float rightSlope;

    Gains After(uint32_t frames) const {
        return {left + leftSlope * frames, right + rightSlope * frames, leftSlope, rightSlope};
    }
};

struct StereoFrame {
    float left;
    float right;
};

template <int Bits>
float SampleAt(const uint8_t* p) {
    if constexpr (Bits == 8) {
        return (p[0] - UNSIGNED_8_ZERO) * UNSIGNED_8_TO_16;
    } else {
        int16_t sample;
        std::memcpy(&sample, p, sizeof sample);
        return sample;
    }
}

template <int Bits, int Channels>
StereoFrame FrameAt(const uint8_t* bytes, uint32_t index) {
    const uint8_t* p = bytes + static_cast<size_t>(index) * Channels * (Bits / 8);
    const float left = SampleAt<Bits>(p);
    return {left, Channels == 2 ? SampleAt<Bits>(p + Bits / 8) : left};
}

// The frame at a signed index: before the start and past the end a play-once voice reads silence,
// a looping one the frames it wraps to.
template <int Bits, int Channels>
StereoFrame FrameOrEdge(const SampleView& samples, int64_t index, bool looping) {
    const int64_t frames = samples.frames;
    if (index >= 0 && index < frames) return FrameAt<Bits, Channels>(samples.bytes, static_cast<uint32_t>(index));
    if (!looping) return {0.0f, 0.0f};
    return FrameAt<Bits, Channels>(samples.bytes, static_cast<uint32_t>((index % frames + frames) % frames));
}

// The fraction of a frame in a 32.32 position.
double FractionOf(uint64_t position) { return static_cast<uint32_t>(position) * FRACTION_SCALE; }

// The frames around an output point, interleaved (left, right), oldest first.
struct Window {
    alignas(16) float samples[OUTPUT_CHANNELS * RESAMPLER_TAPS];
};

template <int Bits, int Channels>
void LoadWindow(const uint8_t* bytes, uint32_t first, Window& window) {
    const uint8_t* p = bytes + static_cast<size_t>(first) * Channels * (Bits / 8);
    if constexpr (Channels == 2) {
        for (uint32_t i = 0; i < OUTPUT_CHANNELS * RESAMPLER_TAPS; ++i) window.samples[i] = SampleAt<Bits>(p + i * (Bits / 8));
    } else {
        for (int32_t k = 0; k < RESAMPLER_TAPS; ++k) {
            const float sample = SampleAt<Bits>(p + k * (Bits / 8));
            window.samples[OUTPUT_CHANNELS * k] = sample;
            window.samples[OUTPUT_CHANNELS * k + 1] = sample;
        }
    }
}

template <int Bits, int Channels>
void LoadWindowAtEdge(const SampleView& samples, int64_t first, bool looping, Window& window) {
    for (int32_t k = 0; k < RESAMPLER_TAPS; ++k) {
        const StereoFrame frame = FrameOrEdge<Bits, Channels>(samples, first + k, looping);
        window.samples[OUTPUT_CHANNELS * k] = frame.left;
        window.samples[OUTPUT_CHANNELS * k + 1] = frame.right;
    }
}

// The band-limited value between the window's frames at `fraction` (32-bit fixed point) past its
// frame RESAMPLER_HALF_TAPS - 1: the weights of the two nearest table phases, interpolated, weigh
// the window. The table holds each weight twice, once per channel, and the sum runs in lanes (even
// lanes left, odd lanes right), so that the compiler keeps the loop in vector registers.
StereoFrame FilterWindow(const ResamplerTable& table, const Window& window, uint32_t fraction) {
    constexpr uint32_t LANES = 4;
    const uint32_t phase = fraction >> RESAMPLER_PHASE_SHIFT;
    const float between = static_cast<float>(fraction & RESAMPLER_PHASE_MASK) * RESAMPLER_PHASE_SCALE;
    const float* before = table.phases[phase];
    const float* after = table.phases[phase + 1];
    float sums[LANES] = {};
    for (uint32_t i = 0; i < OUTPUT_CHANNELS * RESAMPLER_TAPS; i += LANES) {
        for (uint32_t lane = 0; lane < LANES; ++lane) {
            const float weight = before[i + lane] + (after[i + lane] - before[i + lane]) * between;
            sums[lane] += window.samples[i + lane] * weight;
        }
    }
    return {sums[0] + sums[2], sums[1] + sums[3]};
}

// Reading faster than the output rate: the kernel is stretched by the step, which lowers its cut-off
// to the output's Nyquist frequency and widens it to RESAMPLER_TAPS × step frames.
template <int Bits, int Channels>
StereoFrame FilterStretched(const SampleView& samples, uint64_t position, bool looping) {
    constexpr int32_t KERNEL_END = RESAMPLER_HALF_TAPS * RESAMPLER_KERNEL_STEPS;
    const double stretch = static_cast<double>(samples.step) * FRACTION_SCALE;
    const auto index = static_cast<int64_t>(position >> FRACTION_BITS);
    const double fraction = FractionOf(position);
    const double reach = RESAMPLER_HALF_TAPS * stretch;
    const auto first = static_cast<int64_t>(std::ceil(fraction - reach));
    const auto last = static_cast<int64_t>(std::floor(fraction + reach));
    const bool inside = index + first >= 0 && index + last < samples.frames;
    // Each tap's distance from the output point in kernel table steps, one stride less per tap.
    const auto stride = static_cast<float>(RESAMPLER_KERNEL_STEPS / stretch);
    auto at = static_cast<float>((fraction - static_cast<double>(first)) * RESAMPLER_KERNEL_STEPS / stretch);
    const float* kernel = Resampler().kernel;
    StereoFrame sum{0.0f, 0.0f};
    for (int64_t k = first; k <= last; ++k, at -= stride) {
        const float distance = std::fabs(at);
        const int32_t entry = std::min(static_cast<int32_t>(distance), KERNEL_END);
        const float weight = kernel[entry] + (kernel[entry + 1] - kernel[entry]) * (distance - static_cast<float>(entry));
        const StereoFrame frame = inside ? FrameAt<Bits, Channels>(samples.bytes, static_cast<uint32_t>(index + k))
                                         : FrameOrEdge<Bits, Channels>(samples, index + k, looping);
        sum.left += frame.left * weight;
        sum.right += frame.right * weight;
    }
    const auto scale = static_cast<float>(1.0 / stretch);   // keeps the stretched kernel's gain at 1
    return {sum.left * scale, sum.right * scale};
}

// The voice's band-limited value at `position`, anywhere in the samples.
template <int Bits, int Channels>
StereoFrame FilteredFrameAt(const SampleView& samples, uint64_t position, bool looping) {
    if (samples.step > FRACTION_ONE) return FilterStretched<Bits, Channels>(samples, position, looping);
    const int64_t first = static_cast<int64_t>(position >> FRACTION_BITS) - (RESAMPLER_HALF_TAPS - 1);
    Window window;
    if (first >= 0 && first + RESAMPLER_TAPS <= samples.frames)
        LoadWindow<Bits, Channels>(samples.bytes, static_cast<uint32_t>(first), window);
    else
        LoadWindowAtEdge<Bits, Channels>(samples, first, looping, window);
    return FilterWindow(Resampler(), window, static_cast<uint32_t>(position));
}

// Adds `frames` output frames at full level from `position` into `out`: no ramp, a step of at most
// one frame, and every window inside the samples, so the loop needs no checks. Returns the position after.
template <int Bits, int Channels>
uint64_t RenderSteady(const uint8_t* bytes, uint64_t position, uint64_t step, Gains& gains, float* out,
                      uint32_t frames) {
    float left = gains.left;
    float right = gains.right;
    const float leftSlope = gains.leftSlope;
    const float rightSlope = gains.rightSlope;
    const ResamplerTable& table = Resampler();
    Window window;
    // Read more slowly than the output rate, a window serves several output frames in a row.
    uint32_t windowIndex = UINT32_MAX;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto index = static_cast<uint32_t>(position >> FRACTION_BITS);
        if (index != windowIndex) {
            LoadWindow<Bits, Channels>(bytes, index - (RESAMPLER_HALF_TAPS - 1), window);
            windowIndex = index;
        }
        const StereoFrame frame = FilterWindow(table, window, static_cast<uint32_t>(position));
        out[OUTPUT_CHANNELS * i] += frame.left * left;
        out[OUTPUT_CHANNELS * i + 1] += frame.right * right;
        left += leftSlope;
        right += rightSlope;
        position += step;
    }
    gains.left = left;
    gains.right = right;
    return position;
}

// Output frames from `position` on whose windows lie inside the samples; 0 when this one's does not.
uint64_t SteadyFrames(const SampleView& samples, uint64_t position) {
    const uint64_t firstSteady = uint64_t{RESAMPLER_HALF_TAPS - 1} << FRACTION_BITS;
    if (samples.frames < RESAMPLER_TAPS || position < firstSteady) return 0;
    const uint64_t steadyEnd = uint64_t{samples.frames - RESAMPLER_HALF_TAPS} << FRACTION_BITS;
    if (position >= steadyEnd) return 0;
    return (steadyEnd - position + samples.step - 1) / samples.step;
}

// Adds up to `frames` output frames of the cursor into `out` (interleaved stereo). Stops early,
// marking the cursor inactive, when a play-once cursor passes the last frame or a falling ramp
// reaches silence. Stretches at full level whose windows lie inside the samples go through
// RenderSteady. The cursor and gains are worked on in locals: `out` could alias their floats, which
// would keep the compiler from holding them in registers.
template <int Bits, int Channels>
void Render(const SampleView& samples, Cursor& cursor, const Gains& startGains, float* out, uint32_t frames) {
    const uint64_t step = samples.step;
    const uint64_t end = uint64_t{samples.frames} << FRACTION_BITS;
    const bool looping = cursor.looping;
    const bool narrow = step <= FRACTION_ONE;
    uint64_t position = cursor.position;
    float level = cursor.level;
    float slope = cursor.slope;
    Gains gains = startGains;
    bool active = true;
    // Wraps a looping position that went past the end; true when a play-once one did.
    auto passedEnd = [&] {
        if (position < end) return false;
        if (!looping) return true;
        position %= end;
        return false;
    };
    for (uint32_t i = 0; i < frames;) {
        const uint64_t steady = narrow && slope == 0.0f && level == 1.0f ? SteadyFrames(samples, position) : 0;
        if (steady > 0) {
            const auto run = static_cast<uint32_t>(std::min<uint64_t>(frames - i, steady));
            position = RenderSteady<Bits, Channels>(samples.bytes, position, step, gains, out + OUTPUT_CHANNELS * i, run);
            i += run;
            if (passedEnd()) {
                active = false;
                break;
            }
            continue;
        }
        level = std::min(std::max(level + slope, 0.0f), 1.0f);
        if (level <= 0.0f && slope < 0.0f) {
            active = false;
            break;
        }
        if (level >= 1.0f && slope > 0.0f) slope = 0.0f;   // ramped in
        const StereoFrame frame = FilteredFrameAt<Bits, Channels>(samples, position, looping);
        out[OUTPUT_CHANNELS * i] += frame.left * gains.left * level;
        out[OUTPUT_CHANNELS * i + 1] += frame.right * gains.right * level;
        gains.left += gains.leftSlope;
        gains.right += gains.rightSlope;
        ++i;

        position += step;
        if (passedEnd()) {
            active = false;
            break;
        }
    }
    cursor.position = position;
    cursor.level = level;
    cursor.slope = slope;
    cursor.active = active;
}

using RenderFunction = void (*)(const SampleView&, Cursor&, const Gains&, float*, uint32_t);

RenderFunction RenderFor(uint16_t bitsPerSample, uint16_t channels) {
    if (bitsPerSample == 8) return channels == 1 ? Render<8, 1> : Render<8, 2>;
    return channels == 1 ? Render<16, 1> : Render<16, 2>;
}

float Amplitude(int32_t hundredthsOfDb) {
    if (hundredthsOfDb <= SOUND_VOLUME_SILENT) return 0.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / HUNDREDTHS_DB_PER_DECADE));
}

int16_t ToOutputSample(float value) {
    const float clamped = std::clamp(value, OUTPUT_MIN, OUTPUT_MAX);
    return static_cast<int16_t>(clamped < 0.0f ? clamped - 0.5f : clamped + 0.5f);
}

}  // namespace

struct MixerVoice {
    bool used = false;
    std::shared_ptr<SampleStore> store;   // keeps `samples.bytes` alive; only the main thread copies or drops it
    SampleView samples;
    RenderFunction render = nullptr;
    uint16_t blockAlign = 1;
    int32_t volume = 0;
    int32_t pan = 0;
    float left = 1.0f;    // gains the voice is heading for
    float right = 1.0f;
    float heardLeft = 1.0f;   // gains at the end of the last chunk mixed
    float heardRight = 1.0f;
    Cursor main;
    Cursor tail;
    bool retired = false;   // removed while audible: kept until its fade has ended
};

namespace {

void UpdateGains(MixerVoice& voice) {
    const float volume = Amplitude(voice.volume);
    voice.left = volume * Amplitude(-std::max(voice.pan, 0));
    voice.right = volume * Amplitude(std::min(voice.pan, 0));
}

// Lets the main cursor's sound fade out from where it is. Of two sounds still fading, the louder
// one is kept.
void HandOffToTail(MixerVoice& voice, float rampSlope) {
    if (voice.tail.active && voice.tail.level > voice.main.level) return;
    voice.tail = voice.main;
    voice.tail.slope = std::min(voice.main.slope, -rampSlope);
}

void RampIn(Cursor& cursor, float rampSlope) {
    cursor.active = true;
    cursor.level = 0.0f;
    cursor.slope = rampSlope;
}

// Output frames a play-once cursor has left before it passes its last frame.
uint64_t FramesUntilEnd(const SampleView& samples, const Cursor& cursor) {
    const uint64_t end = uint64_t{samples.frames} << FRACTION_BITS;
    return (end - cursor.position + samples.step - 1) / samples.step;
}

// Output frames until a play-once cursor has to start ramping out, at the ramp's slope, to be silent
// at its end; 0 when it has to start now. A cursor still ramping in meets that point sooner, so a
// sample shorter than two ramps plays as a rise and a fall.
uint64_t FramesBeforeEndRamp(const SampleView& samples, const Cursor& cursor, uint32_t rampFrames) {
    const double left = static_cast<double>(FramesUntilEnd(samples, cursor));
    const double rampOutFrames = static_cast<double>(cursor.level) * rampFrames;
    if (left <= rampOutFrames) return 0;
    const bool rising = cursor.slope > 0.0f && cursor.level < 1.0f;
    if (!rising) return static_cast<uint64_t>(std::ceil(left - rampOutFrames));
    // Each frame brings the end one frame closer and, while rising, the ramp-out rampFrames × slope longer.
    const double meeting = std::ceil((left - rampOutFrames) / (1.0 + cursor.slope * rampFrames));
    const double risen = std::ceil((1.0f - cursor.level) / cursor.slope);
    return static_cast<uint64_t>(std::min(meeting, risen));
}

// Plays the main cursor into `out`; a play-once cursor ramps out to reach silence at its end and,
// once past its end, stops the voice and goes back to position 0.
void MixMain(MixerVoice& voice, const Gains& gains, float* out, uint32_t frames, uint32_t rampFrames) {
    Cursor& cursor = voice.main;
    if (!cursor.active) return;
    uint32_t done = 0;
    while (done < frames && cursor.active) {
        uint32_t run = frames - done;
        if (!cursor.looping && cursor.slope >= 0.0f) {
            const uint64_t beforeRamp = FramesBeforeEndRamp(voice.samples, cursor, rampFrames);
            if (beforeRamp == 0)
                cursor.slope = -cursor.level / static_cast<float>(FramesUntilEnd(voice.samples, cursor));
            else
                run = static_cast<uint32_t>(std::min<uint64_t>(run, beforeRamp));
        }
        voice.render(voice.samples, cursor, gains.After(done), out + OUTPUT_CHANNELS * done, run);
        done += run;
    }
    if (!cursor.active) cursor = Cursor{};
}

void MixVoice(MixerVoice& voice, float* out, uint32_t frames, uint32_t rampFrames) {
    if (!voice.main.active && !voice.tail.active) return;
    const Gains gains{voice.heardLeft, voice.heardRight, (voice.left - voice.heardLeft) / frames,
                      (voice.right - voice.heardRight) / frames};
    if (voice.tail.active) voice.render(voice.samples, voice.tail, gains, out, frames);
    MixMain(voice, gains, out, frames, rampFrames);
    voice.heardLeft = voice.left;
    voice.heardRight = voice.right;
}

}  // namespace

SoundMixer::SoundMixer(uint32_t outputRate)
    : outputRate_(outputRate),
      rampFrames_(std::max<uint32_t>(1, outputRate * MIXER_RAMP_MS / MS_PER_SECOND)),
      voices_(new MixerVoice[MIXER_VOICES]),
      accumulator_(new float[CHUNK_FRAMES * OUTPUT_CHANNELS]) {
    Resampler();   // builds the kernel's table here, not in the first Mix on the audio thread
}

SoundMixer::~SoundMixer() = default;

MixerVoice& SoundMixer::VoiceAt(int32_t voice) const { return voices_[voice]; }

int32_t SoundMixer::AddVoice(const VoiceSetup& setup) {
    ReclaimRetired();
    MixerVoice fresh;
    fresh.used = true;
    fresh.store = setup.samples;
    fresh.blockAlign = static_cast<uint16_t>(setup.channels * setup.bitsPerSample / 8);
    fresh.samples.bytes = setup.samples->data();
    fresh.samples.frames = static_cast<uint32_t>(setup.samples->size() / fresh.blockAlign);
    if (fresh.samples.frames == 0) return -1;
    fresh.samples.step = (uint64_t{setup.frequency} << FRACTION_BITS) / outputRate_;
    fresh.render = RenderFor(setup.bitsPerSample, setup.channels);
    fresh.volume = setup.volume;
    fresh.pan = setup.pan;
    UpdateGains(fresh);

    std::lock_guard<std::mutex> lock(guard_);
    for (int32_t i = 0; i < MIXER_VOICES; ++i) {
        if (voices_[i].used) continue;
        std::swap(voices_[i], fresh);
        return i;
    }
    return -1;
}

// A voice still audible fades out like a stopped one and keeps its slot and samples until the
// fade has ended; ReclaimRetired frees it then.
void SoundMixer::RemoveVoice(int32_t voice) {
    ReclaimRetired();
    MixerVoice removed;
    {
        std::lock_guard<std::mutex> lock(guard_);
        MixerVoice& v = VoiceAt(voice);
        if (v.main.active || v.tail.active) {
            if (v.main.active) HandOffToTail(v, 1.0f / rampFrames_);
            v.main = Cursor{};
            v.retired = true;
            return;
        }
        std::swap(v, removed);
    }
    // `removed` and its samples go here, on this thread, outside the lock.
}

void SoundMixer::ReclaimRetired() {
    MixerVoice finished[MIXER_VOICES];
    {
        std::lock_guard<std::mutex> lock(guard_);
        for (int32_t i = 0; i < MIXER_VOICES; ++i) {
            MixerVoice& v = voices_[i];
            if (v.retired && !v.tail.active) std::swap(v, finished[i]);
        }
    }
    // The finished voices' samples go here, outside the lock.
}

bool SoundMixer::Sounding() const {
    std::lock_guard<std::mutex> lock(guard_);
    for (int32_t i = 0; i < MIXER_VOICES; ++i) {
        if (voices_[i].main.active || voices_[i].tail.active) return true;
    }
    return false;
}

void SoundMixer::Play(int32_t voice, bool looping) {
    std::lock_guard<std::mutex> lock(guard_);
    MixerVoice& v = VoiceAt(voice);
    const float rampSlope = 1.0f / rampFrames_;
    if (v.main.active) {
        if (looping && v.main.slope < 0.0f) v.main.slope = rampSlope;   // it was fading towards its end
    } else {
        RampIn(v.main, rampSlope);
        if (!v.tail.active) {
            v.heardLeft = v.left;
            v.heardRight = v.right;
        }
    }
    v.main.looping = looping;
}

void SoundMixer::Stop(int32_t voice) {
    std::lock_guard<std::mutex> lock(guard_);
    MixerVoice& v = VoiceAt(voice);
    if (!v.main.active) return;
    HandOffToTail(v, 1.0f / rampFrames_);
    v.main.active = false;
    v.main.level = 0.0f;
    v.main.slope = 0.0f;
}

uint32_t SoundMixer::Status(int32_t voice) const {
    std::lock_guard<std::mutex> lock(guard_);
    const Cursor& main = VoiceAt(voice).main;
    if (!main.active) return 0;
    return SOUND_STATUS_PLAYING | (main.looping ? SOUND_STATUS_LOOPING : 0);
}

uint32_t SoundMixer::Position(int32_t voice) const {
    std::lock_guard<std::mutex> lock(guard_);
    const MixerVoice& v = VoiceAt(voice);
    return static_cast<uint32_t>(v.main.position >> FRACTION_BITS) * v.blockAlign;
}

void SoundMixer::SetPosition(int32_t voice, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(guard_);
    MixerVoice& v = VoiceAt(voice);
    const uint64_t position = uint64_t{std::min(bytes / v.blockAlign, v.samples.frames - 1)} << FRACTION_BITS;
    if (v.main.active) {
        const float rampSlope = 1.0f / rampFrames_;
        HandOffToTail(v, rampSlope);
        RampIn(v.main, rampSlope);
    }
    v.main.position = position;
}

void SoundMixer::SetVolume(int32_t voice, int32_t volume) {
    std::lock_guard<std::mutex> lock(guard_);
    MixerVoice& v = VoiceAt(voice);
    v.volume = volume;
    UpdateGains(v);
}

void SoundMixer::SetPan(int32_t voice, int32_t pan) {
    std::lock_guard<std::mutex> lock(guard_);
    MixerVoice& v = VoiceAt(voice);
    v.pan = pan;
    UpdateGains(v);
}

void SoundMixer::SetFrequency(int32_t voice, uint32_t frequency) {
    std::lock_guard<std::mutex> lock(guard_);
    VoiceAt(voice).samples.step = (uint64_t{frequency} << FRACTION_BITS) / outputRate_;
}

void SoundMixer::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> lock(guard_);
    float* accumulator = accumulator_.get();
    while (frames > 0) {
        const uint32_t chunk = std::min(frames, CHUNK_FRAMES);
        std::fill_n(accumulator, chunk * OUTPUT_CHANNELS, 0.0f);
        for (int32_t i = 0; i < MIXER_VOICES; ++i)
            if (voices_[i].used) MixVoice(voices_[i], accumulator, chunk, rampFrames_);
        std::transform(accumulator, accumulator + chunk * OUTPUT_CHANNELS, out, ToOutputSample);
        out += chunk * OUTPUT_CHANNELS;
        frames -= chunk;
    }
}
