#include "dsp/fft/ComplexMultiplyAccumulate.h"

namespace Orvanta::dsp
{

const float* ComplexMultiplyAccumulate(const float* x, const float* y, float* acc, std::size_t count)
{
    for (std::size_t i = 0; i + 4 <= count; i += 4)
    {
        const float xr0 = x[i], xi0 = x[i + 1], xr1 = x[i + 2], xi1 = x[i + 3];
        const float yr0 = y[i], yi0 = y[i + 1], yr1 = y[i + 2], yi1 = y[i + 3];
        acc[i] += xr0 * yr0 - xi0 * yi0;
        acc[i + 1] += xr0 * yi0 + xi0 * yr0;
        acc[i + 2] += xr1 * yr1 - xi1 * yi1;
        acc[i + 3] += xr1 * yi1 + xi1 * yr1;
    }
    return x + count;
}

} // namespace Orvanta::dsp
