#include "effects/convolution/ImpulseResampler.h"

#include <libresample.h>

#include <algorithm>
#include <stdexcept>

namespace Orvanta::dsp
{

namespace
{

void* OpenResampler()
{
    void* handle = resample_open(1, ImpulseResampler::kMinFactor, ImpulseResampler::kMaxFactor);
    if (handle == nullptr)
        throw std::runtime_error("the impulse resampler cannot be opened");
    return handle;
}

} // namespace

ImpulseResampler::ImpulseResampler()
    : mHandle(OpenResampler())
{
}

ImpulseResampler::~ImpulseResampler()
{
    resample_close(mHandle);
}

double ImpulseResampler::ClampFactor(double factor)
{
    return std::clamp(factor, kMinFactor, kMaxFactor);
}

void ImpulseResampler::Reopen()
{
    void* fresh = OpenResampler();
    resample_close(mHandle);
    mHandle = fresh;
}

void ImpulseResampler::Resample(AlignedVector<float>& samples, double factor)
{
    if (samples.empty())
        return;
    Reopen();
    factor = ClampFactor(factor);
    const auto outputLength = static_cast<size_t>(factor * static_cast<double>(samples.size()));
    if (outputLength == 0)
    {
        samples.resize(1);
        return;
    }
    AlignedVector<float> output(outputLength, 0.0f);
    size_t consumed = 0;
    size_t produced = 0;
    // The whole channel is the last input; calls continue until the filter's tail is out.
    while (produced < outputLength)
    {
        int used = 0;
        const int got = resample_process(mHandle, factor, samples.data() + consumed,
                                         static_cast<int>(samples.size() - consumed), 1, &used,
                                         output.data() + produced, static_cast<int>(outputLength - produced));
        consumed += static_cast<size_t>(std::max(used, 0));
        if (got <= 0)
            break;
        produced += static_cast<size_t>(got);
    }
    samples.swap(output);
}

} // namespace Orvanta::dsp
