#include "product/EngineVariantKernels.h"

#include <algorithm>

namespace Orvanta::Processor
{

void CrossfadeBlocks(uint32_t n, float* out, const float* a, const float* b, dsp::SmootherSRL& fade, float* ramp)
{
    if (!fade.IsMoving())
    {
        const float x = fade.GetCurrent();
        if (x == 0.0f || x == 1.0f)
        {
            const float* source = x == 0.0f ? a : b;
            if (source != out)
                std::copy(source, source + n, out);
            return;
        }
        for (uint32_t i = 0; i < n; ++i)
            out[i] = (1.0f - x) * a[i] + x * b[i];
        return;
    }
    fade.Process(ramp, n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = (1.0f - ramp[i]) * a[i] + ramp[i] * b[i];
}

} // namespace Orvanta::Processor
