// The band-limited interpolation kernel the mixer resamples every voice with: a windowed sinc,
// tabulated once so that the audio thread only looks it up.
//
// A voice read at most one frame per output frame (its frequency at or below the output rate) is
// filtered by RESAMPLER_TAPS frames around the output point, weighted by one row of
// ResamplerTable::phases. A voice read faster stretches the kernel by its step, looked up in
// ResamplerTable::kernel, which moves the cut-off down to the output's Nyquist frequency.
//
// The kernel is sin(pi t) / (pi t) under a Kaiser window: 1 at 0 and 0 at every other whole t, so a
// voice at the output rate passes unchanged. Its stop band begins about 0.59 of the input rate
// and lies more than 70 dB down; a tone up to 0.4 of the input rate passes within 0.05 dB.
#pragma once

#include <cstdint>

// Input frames on each side of an output point that the kernel reaches at its narrowest.
constexpr int32_t RESAMPLER_HALF_TAPS = 12;
constexpr int32_t RESAMPLER_TAPS = 2 * RESAMPLER_HALF_TAPS;
// Table rows per input frame. A 32-bit fraction of a frame picks a row by its top bits; the
// weights between two rows are interpolated with the rest.
constexpr int RESAMPLER_PHASE_BITS = 7;
constexpr uint32_t RESAMPLER_PHASES = 1u << RESAMPLER_PHASE_BITS;
constexpr int RESAMPLER_PHASE_SHIFT = 32 - RESAMPLER_PHASE_BITS;
constexpr uint32_t RESAMPLER_PHASE_MASK = (1u << RESAMPLER_PHASE_SHIFT) - 1;
constexpr float RESAMPLER_PHASE_SCALE = 1.0f / static_cast<float>(1u << RESAMPLER_PHASE_SHIFT);
// Points of ResamplerTable::kernel per input frame.
constexpr int32_t RESAMPLER_KERNEL_STEPS = 512;

struct ResamplerTable {
    // phases[p][2k] and phases[p][2k + 1]: the weight of window frame k, k = 0 being the frame
    // RESAMPLER_HALF_TAPS - 1 before the output point's frame, for an output point p /
    // RESAMPLER_PHASES of a frame past its frame; twice, for the two channels of a stereo frame.
    // Row RESAMPLER_PHASES is row 0 one frame on, for the interpolation.
    alignas(16) float phases[RESAMPLER_PHASES + 1][2 * RESAMPLER_TAPS];
    // The kernel at t = i / RESAMPLER_KERNEL_STEPS for t from 0 to RESAMPLER_HALF_TAPS, and a zero.
    float kernel[RESAMPLER_HALF_TAPS * RESAMPLER_KERNEL_STEPS + 2];
};

// The table, made on the first call. SoundMixer's constructor calls it, so the audio thread never
// builds it.
const ResamplerTable& Resampler();
