// The windowed-sinc kernel of the mixer's resampling and its tables: see resampler.h.
#include "platform/resampler.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
// Kaiser window shape: side lobes about 72 dB down, with a transition band of about 0.19 of the
// input rate for a kernel RESAMPLER_TAPS frames wide.
constexpr double KAISER_BETA = 7.0;
constexpr double BESSEL_PRECISION = 1e-15;

// The modified Bessel function of the first kind, order 0, by its power series (written out because
// not every standard library used here has std::cyl_bessel_i).
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; term > BESSEL_PRECISION * sum; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

double Kernel(double t) {
    const double reach = t / RESAMPLER_HALF_TAPS;
    if (std::fabs(reach) >= 1.0) return 0.0;
    // Exact at whole t, where sin(pi t) is not quite 0 in floating point.
    if (t == std::floor(t)) return t == 0.0 ? 1.0 : 0.0;
    const double window = BesselI0(KAISER_BETA * std::sqrt(1.0 - reach * reach)) / BesselI0(KAISER_BETA);
    return std::sin(PI * t) / (PI * t) * window;
}

ResamplerTable MakeTable() {
    ResamplerTable table{};
    for (uint32_t p = 0; p <= RESAMPLER_PHASES; ++p) {
        const double fraction = static_cast<double>(p) / RESAMPLER_PHASES;
        for (int32_t k = 0; k < RESAMPLER_TAPS; ++k) {
            const auto weight = static_cast<float>(Kernel(fraction + (RESAMPLER_HALF_TAPS - 1) - k));
            table.phases[p][2 * k] = weight;
            table.phases[p][2 * k + 1] = weight;
        }
    }
    for (int32_t i = 0; i <= RESAMPLER_HALF_TAPS * RESAMPLER_KERNEL_STEPS; ++i)
        table.kernel[i] = static_cast<float>(Kernel(static_cast<double>(i) / RESAMPLER_KERNEL_STEPS));
    return table;
}

}  // namespace

const ResamplerTable& Resampler() {
    static const ResamplerTable table = MakeTable();
    return table;
}
