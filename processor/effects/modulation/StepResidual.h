#pragma once
// The error a held (zero-order) step leaves against a band-limited step, x
// samples after the step: the correction the bucket-brigade read-outs add
// around each clock tick.

namespace Orvanta::dsp
{

inline float StepResidual(float x)
{
    if (x >= 2.0f)
        return 0.0f;
    if (x >= 1.0f)
        return (((1.0f / 3.0f - x / 24.0f) * x - 11.0f / 12.0f) * x + 1.0f) * x - 1.0f / 3.0f;
    return (((x / 8.0f - 1.0f / 3.0f) * x - 0.25f) * x + 1.0f) * x - 0.5f;
}

} // namespace Orvanta::dsp
