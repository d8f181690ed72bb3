#pragma once
// Resamples whole impulse-response channels through libresample in its
// high-quality mode, factors limited to 1/256 ... 256. Not for the audio thread.

#include "dsp/AlignedAllocator.h"

namespace Orvanta::dsp
{

class ImpulseResampler
{
public:
    static constexpr double kMinFactor = 1.0 / 256.0;
    static constexpr double kMaxFactor = 256.0;

    // Throws std::runtime_error when the resampler cannot be opened.
    ImpulseResampler();
    ~ImpulseResampler();
    ImpulseResampler(const ImpulseResampler&) = delete;
    ImpulseResampler& operator=(const ImpulseResampler&) = delete;

    static double ClampFactor(double factor);

    // Replaces samples by samples resampled by factor (clamped), from a freshly
    // opened resampler: factor x the input length samples, those the resampler
    // does not produce left at 0; a length of 0 keeps the first input sample.
    void Resample(AlignedVector<float>& samples, double factor);

private:
    void Reopen();

    void* mHandle = nullptr;
};

} // namespace Orvanta::dsp
