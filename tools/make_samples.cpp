// Synthesizes the five firework sounds and writes them as 8-bit stereo WAVE files 0a.wav ... 0e.wav.
//
// Every random draw comes from a fixed-seed xorshift generator (not a std:: distribution, whose
// output differs between standard libraries), so a rebuild writes byte-identical files.
//
// Levels: each sound is first set to its own loudness (the balance between them), then all five
// are scaled by one factor so that the show's worst overlap fits. The show plays each sound in as
// many slots as it has copies (crackle, thump and whoosh once, the whistle twice, the bang three
// times), and launches in consecutive passes of its loop start them all but together; the factor
// makes the mix of all eight, started at the same frame, peak at MIX_PEAK. (Keeping the sum of
// all eight peaks under full scale would hold at any offsets, but would leave the quieter sounds
// only a few steps of the 8-bit scale.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int SAMPLE_RATE = 11025;
constexpr int CHANNELS = 2;
constexpr int BITS_PER_SAMPLE = 8;
constexpr int BLOCK_ALIGN = CHANNELS * BITS_PER_SAMPLE / 8;
constexpr int PCM_FORMAT = 1;
constexpr uint32_t FORMAT_CHUNK_BYTES = 16;

constexpr int SILENCE = 128;             // unsigned 8-bit zero
constexpr double FULL_SCALE = 127.0;
// The peak of all eight voices started together, a little under full scale: room for the rounding
// to 8 bits and for peaks between samples once a voice is resampled.
constexpr double MIX_PEAK = 0.9;
// Loudness is measured as the loudest stretch of this length, by its RMS.
constexpr double LOUDNESS_SECONDS = 0.05;
constexpr double FADE_IN_SECONDS = 0.004;
constexpr double FADE_OUT_SECONDS = 0.02;
constexpr double BANG_KNEE = 0.5;
// Every sound is band-limited below this: the top of the band is where a resampler's filter
// changes from passing to stopping, and noise there would leave faint mirror images above it.
constexpr double BAND_TOP_HZ = 4400.0;
constexpr int BAND_FILTER_REACH = 48;         // taps on each side of the centre
constexpr double BAND_FILTER_BETA = 8.0;      // Kaiser window: side lobes about 80 dB down

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2 * PI;

struct Sound {
    std::vector<double> left, right;   // in [-1, 1]
};

Sound Silence(double seconds) {
    const size_t frames = static_cast<size_t>(std::lround(seconds * SAMPLE_RATE));
    return Sound{std::vector<double>(frames), std::vector<double>(frames)};
}

double Seconds(size_t frame) { return static_cast<double>(frame) / SAMPLE_RATE; }

class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed) {}

    double Unit() {   // [0, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state * (1.0 / 4294967296.0);
    }
    double Signed() { return 2 * Unit() - 1; }
    double Between(double low, double high) { return low + (high - low) * Unit(); }

private:
    uint32_t state;
};

// A linear rise over `attack` seconds, then an exponential fall with time constant `decay`.
double AttackDecay(double t, double attack, double decay) {
    const double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    return rise * std::exp(-std::max(0.0, t - attack) / decay);
}

// An exponential sweep from `from` to `to` over `seconds`, then held at `to`.
double Glide(double t, double seconds, double from, double to) {
    return from * std::pow(to / from, std::min(1.0, t / seconds));
}

// A sine oscillator whose frequency may change every sample without phase jumps.
class Oscillator {
public:
    double Next(double frequency) {
        const double value = std::sin(phase);
        phase = std::fmod(phase + TWO_PI * frequency / SAMPLE_RATE, TWO_PI);
        return value;
    }

private:
    double phase = 0;
};

// A state-variable filter in trapezoidal form: stable for any cutoff below Nyquist, so the
// cutoff can sweep freely.
class Filter {
public:
    explicit Filter(double resonance) : damping(1 / resonance) {}

    void Step(double input, double cutoff) {
        const double g = std::tan(PI * cutoff / SAMPLE_RATE);
        const double a1 = 1 / (1 + g * (g + damping));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = input - state2;
        band = a1 * state1 + a2 * v3;
        low = state2 + a2 * state1 + a3 * v3;
        state1 = 2 * band - state1;
        state2 = 2 * low - state2;
    }
    double LowPass(double input, double cutoff) {
        Step(input, cutoff);
        return low;
    }
    double BandPass(double input, double cutoff) {
        Step(input, cutoff);
        return band;
    }

private:
    double damping;
    double state1 = 0, state2 = 0, band = 0, low = 0;
};

// Equal-power gains for a position from 0 (left) to 1 (right).
void Pan(double position, double* left, double* right) {
    *left = std::cos(position * PI / 2);
    *right = std::sin(position * PI / 2);
}

// 0a: the thump of a shell leaving the mortar, a low sine falling fast under a short pop.
Sound Thump() {
    Sound sound = Silence(0.6);
    Noise noise(0x0A0A0A0Au);
    Oscillator body;
    Filter popLeft(0.7), popRight(0.7);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double t = Seconds(i);
        const double low = body.Next(Glide(t, 0.25, 160, 45)) * AttackDecay(t, 0.003, 0.12);
        const double pop = 0.4 * AttackDecay(t, 0.001, 0.012);
        sound.left[i] = low + pop * popLeft.LowPass(noise.Signed(), 900);
        sound.right[i] = low + pop * popRight.LowPass(noise.Signed(), 900);
    }
    return sound;
}

// 0b: a whoosh, noise through a band-pass whose centre rises as it swells, drifting across.
Sound Whoosh() {
    constexpr double SWELL = 0.8;   // seconds to the loudest point
    Sound sound = Silence(1.2);
    Noise noise(0x0B0B0B0Bu);
    Filter left(2.0), right(2.0);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double t = Seconds(i);
        const double swell = t < SWELL ? std::pow(t / SWELL, 2) : std::exp((SWELL - t) / 0.12);
        const double centre = Glide(t, SWELL, 250, 2500);
        double gainLeft, gainRight;
        Pan(0.3 + 0.4 * t / 1.2, &gainLeft, &gainRight);
        sound.left[i] = swell * gainLeft * left.BandPass(noise.Signed(), centre);
        sound.right[i] = swell * gainRight * right.BandPass(noise.Signed(), centre);
    }
    return sound;
}

// One crackle: a few milliseconds of decaying noise at a random place in the stereo field.
void AddClick(Sound& sound, size_t start, double amplitude, Noise& noise) {
    constexpr double CLICK_SECONDS = 0.003;
    const size_t length = static_cast<size_t>(CLICK_SECONDS * SAMPLE_RATE);
    double gainLeft, gainRight;
    Pan(noise.Unit(), &gainLeft, &gainRight);
    for (size_t k = 0; k < length && start + k < sound.left.size(); ++k) {
        const double value = amplitude * noise.Signed() * std::exp(-3.0 * static_cast<double>(k) / static_cast<double>(length));
        sound.left[start + k] += gainLeft * value;
        sound.right[start + k] += gainRight * value;
    }
}

// 0c: crackling stars, sparse random clicks that thin out and fade.
Sound Crackle() {
    constexpr double CLICKS_PER_SECOND = 120;
    Sound sound = Silence(1.5);
    Noise noise(0x0C0C0C0Cu);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double density = AttackDecay(Seconds(i), 0.05, 0.45);
        if (noise.Unit() < density * CLICKS_PER_SECOND / SAMPLE_RATE) {
            AddClick(sound, i, density * noise.Between(0.4, 1.0), noise);
        }
    }
    return sound;
}

// 0d: a whistling rocket, a sine gliding upward with a slight vibrato, a touch wider on one side.
Sound Whistle() {
    constexpr double LENGTH = 1.1;
    constexpr size_t WIDTH_FRAMES = 8;   // under a millisecond between the ears
    Sound sound = Silence(LENGTH);
    Oscillator tone;
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double t = Seconds(i);
        const double vibrato = 1 + 0.015 * std::sin(TWO_PI * 6 * t);
        const double release = std::min(1.0, (LENGTH - t) / 0.15);
        sound.left[i] = tone.Next(Glide(t, 1.0, 800, 2400) * vibrato) * AttackDecay(t, 0.03, 2.0) * release;
    }
    for (size_t i = WIDTH_FRAMES; i < sound.right.size(); ++i) sound.right[i] = sound.left[i - WIDTH_FRAMES];
    return sound;
}

double Peak(const Sound& sound) {
    double peak = 0;
    for (const auto* channel : {&sound.left, &sound.right})
        for (double value : *channel) peak = std::max(peak, std::abs(value));
    return peak;
}

// Rounds off the loudest moments, as a blast overdrives the air: values above `knee` of the peak
// bend towards it (tanh), the quieter rest is nearly unchanged. Three bangs can sound at once, so
// their peaks, more than their loudness, decide how loud the whole mix may be.
void Saturate(Sound& sound, double knee) {
    const double ceiling = knee * Peak(sound);
    for (auto* channel : {&sound.left, &sound.right})
        for (double& value : *channel) value = ceiling * std::tanh(value / ceiling);
}

// 0e: the burst, a sharp crack over a falling boom and a long rumbling tail.
Sound Bang() {
    Sound sound = Silence(2.0);
    Noise noise(0x0E0E0E0Eu);
    Oscillator boom;
    Filter tailLeft(0.7), tailRight(0.7);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double t = Seconds(i);
        const double crack = 0.9 * AttackDecay(t, 0.001, 0.04);
        const double low = 0.9 * boom.Next(Glide(t, 0.4, 70, 35)) * AttackDecay(t, 0.005, 0.3);
        const double tail = 1.2 * AttackDecay(t, 0.02, 0.55);
        sound.left[i] = low + crack * noise.Signed() + tail * tailLeft.LowPass(noise.Signed(), 600);
        sound.right[i] = low + crack * noise.Signed() + tail * tailRight.LowPass(noise.Signed(), 600);
    }
    Saturate(sound, BANG_KNEE);
    return sound;
}

// The modified Bessel function of the first kind, order 0, for the Kaiser window.
double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; term > 1e-15 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A linear-phase low-pass (a Kaiser-windowed sinc, its taps summing to 1) at BAND_TOP_HZ, centred
// so that nothing moves in time.
void BandLimit(Sound& sound) {
    std::vector<double> taps(2 * BAND_FILTER_REACH + 1);
    const double cutoff = BAND_TOP_HZ / SAMPLE_RATE;   // cycles per sample
    double sum = 0;
    for (int n = -BAND_FILTER_REACH; n <= BAND_FILTER_REACH; ++n) {
        const double x = static_cast<double>(n) / BAND_FILTER_REACH;
        const double window = BesselI0(BAND_FILTER_BETA * std::sqrt(1 - x * x)) / BesselI0(BAND_FILTER_BETA);
        const double sinc = n == 0 ? 2 * cutoff : std::sin(TWO_PI * cutoff * n) / (PI * n);
        taps[n + BAND_FILTER_REACH] = sinc * window;
        sum += sinc * window;
    }
    for (double& tap : taps) tap /= sum;
    for (auto* channel : {&sound.left, &sound.right}) {
        const std::vector<double> input = *channel;
        const auto frames = static_cast<long>(input.size());
        for (long i = 0; i < frames; ++i) {
            double value = 0;
            for (long k = std::max(0L, i - BAND_FILTER_REACH); k <= std::min(frames - 1, i + BAND_FILTER_REACH); ++k)
                value += taps[static_cast<size_t>(i - k + BAND_FILTER_REACH)] * input[static_cast<size_t>(k)];
            (*channel)[static_cast<size_t>(i)] = value;
        }
    }
}

// Fades in from silence and out to exact silence so neither end clicks.
void Fade(Sound& sound) {
    const double last = static_cast<double>(sound.left.size() - 1);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        const double fadeIn = std::min(1.0, Seconds(i) / FADE_IN_SECONDS);
        const double fadeOut = std::min(1.0, (last - static_cast<double>(i)) / (FADE_OUT_SECONDS * SAMPLE_RATE));
        sound.left[i] *= fadeIn * fadeOut;
        sound.right[i] *= fadeIn * fadeOut;
    }
}

void Scale(Sound& sound, double gain) {
    for (auto* channel : {&sound.left, &sound.right})
        for (double& value : *channel) value *= gain;
}

// Adds `copies` times `sound` into `mix`, both from their start, lengthening `mix` as needed.
void AddInto(Sound& mix, const Sound& sound, int copies) {
    if (mix.left.size() < sound.left.size()) {
        mix.left.resize(sound.left.size());
        mix.right.resize(sound.right.size());
    }
    for (size_t i = 0; i < sound.left.size(); ++i) {
        mix.left[i] += copies * sound.left[i];
        mix.right[i] += copies * sound.right[i];
    }
}

// The RMS of the loudest LOUDNESS_SECONDS, both channels together, in steps of half that length.
double Loudness(const Sound& sound) {
    const auto window = static_cast<size_t>(LOUDNESS_SECONDS * SAMPLE_RATE);
    double loudest = 0;
    for (size_t start = 0; start + window <= sound.left.size(); start += window / 2) {
        double squares = 0;
        for (size_t i = start; i < start + window; ++i)
            squares += sound.left[i] * sound.left[i] + sound.right[i] * sound.right[i];
        loudest = std::max(loudest, squares / (2.0 * static_cast<double>(window)));
    }
    return std::sqrt(loudest);
}

uint8_t Quantize(double value) {
    const long level = SILENCE + std::lround(value * FULL_SCALE);
    return static_cast<uint8_t>(std::clamp<long>(level, 0, 255));
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// A RIFF/WAVE file: a 16-byte "fmt " chunk, then the interleaved samples in the "data" chunk.
bool WriteWave(const std::string& path, const Sound& sound) {
    const uint32_t dataBytes = static_cast<uint32_t>(sound.left.size() * BLOCK_ALIGN);   // even: no pad
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    Put32(out, 4 + (8 + FORMAT_CHUNK_BYTES) + (8 + dataBytes));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, FORMAT_CHUNK_BYTES);
    Put16(out, PCM_FORMAT);
    Put16(out, CHANNELS);
    Put32(out, SAMPLE_RATE);
    Put32(out, SAMPLE_RATE * BLOCK_ALIGN);
    Put16(out, BLOCK_ALIGN);
    Put16(out, BITS_PER_SAMPLE);
    PutId(out, "data");
    Put32(out, dataBytes);
    for (size_t i = 0; i < sound.left.size(); ++i) {
        out.push_back(Quantize(sound.left[i]));
        out.push_back(Quantize(sound.right[i]));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    // loudness: decibels relative to the bang, the loudest. copies: voices the show plays it in.
    const struct {
        const char* name;
        Sound (*make)();
        double loudness;
        int copies;
    } samples[] = {
        {"0a.wav", Thump, -2.0, 1},  {"0b.wav", Whoosh, -4.0, 1}, {"0c.wav", Crackle, -6.0, 1},
        {"0d.wav", Whistle, -6.0, 2}, {"0e.wav", Bang, 0.0, 3},
    };
    std::vector<Sound> sounds;
    Sound together = Silence(0);
    for (const auto& sample : samples) {
        Sound sound = sample.make();
        BandLimit(sound);
        Fade(sound);
        Scale(sound, std::pow(10.0, sample.loudness / 20) / Loudness(sound));
        AddInto(together, sound, sample.copies);
        sounds.push_back(std::move(sound));
    }
    const double mixPeak = Peak(together);
    for (size_t i = 0; i < sounds.size(); ++i) {
        Scale(sounds[i], MIX_PEAK / mixPeak);
        const std::string path = std::string(argv[1]) + "/" + samples[i].name;
        if (!WriteWave(path, sounds[i])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
