#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using Orvanta::dsp::ConvolverOversamplingDesigns;
using Orvanta::dsp::DistortionOversamplingDesigns;
using Orvanta::dsp::Oversampler;
using Orvanta::dsp::OversamplingFilterDesign;

namespace
{

std::vector<float> Upsampled(Oversampler& oversampler, const std::vector<float>& input)
{
    std::vector<float> output(input.size() * oversampler.GetFactor());
    oversampler.Upsample(input.data(), output.data(), static_cast<uint32_t>(input.size()));
    return output;
}

std::vector<float> Downsampled(Oversampler& oversampler, const std::vector<float>& input)
{
    std::vector<float> output(input.size() / oversampler.GetFactor());
    oversampler.Downsample(input.data(), output.data(), static_cast<uint32_t>(output.size()));
    return output;
}

std::vector<float> Sine(double cyclesPerSample, size_t count)
{
    std::vector<float> signal(count);
    for (size_t i = 0; i < count; ++i)
        signal[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cyclesPerSample * double(i)));
    return signal;
}

// Amplitude of the component at cyclesPerSample over the samples from `from` on.
double Amplitude(const std::vector<float>& signal, double cyclesPerSample, size_t from)
{
    double re = 0.0;
    double im = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
    {
        const double phase = 2.0 * std::numbers::pi * cyclesPerSample * double(i);
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(signal.size() - from);
}

double PeakFrom(const std::vector<float>& signal, size_t from)
{
    double peak = 0.0;
    for (size_t i = from; i < signal.size(); ++i)
        peak = std::max(peak, double(std::fabs(signal[i])));
    return peak;
}

} // namespace

TEST(Oversampler, EveryTabledFactorKeepsUnitGainAtZeroFrequency)
{
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
    {
        Oversampler up(entry.mFactor);
        Oversampler down(entry.mFactor);
        ASSERT_EQ(uint32_t(entry.mFactor), up.GetFactor());
        const std::vector<float> high = Upsampled(up, std::vector<float>(4000, 1.0f));
        const std::vector<float> back = Downsampled(down, high);
        for (size_t i = high.size() - 64; i < high.size(); ++i)
            ASSERT_NEAR(1.0f, high[i], 1e-3f) << "factor " << entry.mFactor << " up";
        for (size_t i = back.size() - 16; i < back.size(); ++i)
            ASSERT_NEAR(1.0f, back[i], 1e-3f) << "factor " << entry.mFactor << " round trip";
    }
    for (const auto& entry : ConvolverOversamplingDesigns.Entries())
    {
        Oversampler up(entry.mFactor, *entry.mDesign);
        Oversampler down(entry.mFactor, *entry.mDesign);
        const std::vector<float> back = Downsampled(down, Upsampled(up, std::vector<float>(4000, 1.0f)));
        EXPECT_NEAR(1.0f, back.back(), 1e-3f) << "convolver factor " << entry.mFactor;
    }
}

TEST(Oversampler, UpsamplingPassesTheToneAndSuppressesItsImages)
{
    // Tones at 0.25 (flat pass band) and 0.4 of the low rate: their images
    // from 0.6 of the low rate on lie in the stop band (from 5/9 of the low rate).
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
    {
        const int factor = entry.mFactor;
        for (double tone : {0.25, 0.4})
        {
            Oversampler up(factor);
            const std::vector<float> high = Upsampled(up, Sine(tone, 3000));
            const size_t from = 1000 * factor;
            const double wanted = Amplitude(high, tone / factor, from);
            if (tone < 0.3)
            {
                EXPECT_NEAR(0.0, 20.0 * std::log10(wanted), 0.1) << "factor " << factor;
            }
            double worstImage = 0.0;
            for (int k = 1; k <= factor / 2; ++k)
                for (double image : {k - tone, k + tone})
                    if (image < factor / 2.0)
                        worstImage = std::max(worstImage, Amplitude(high, image / factor, from));
            EXPECT_LT(20.0 * std::log10(worstImage / wanted), -95.0) << "factor " << factor << " tone " << tone;
        }
    }
}

TEST(Oversampler, DownsamplingSuppressesWhatWouldAlias)
{
    // A high-rate tone at 0.6 of the low rate would alias to 0.4.
    for (const auto& entry : DistortionOversamplingDesigns.Entries())
    {
        const int factor = entry.mFactor;
        Oversampler down(factor);
        const std::vector<float> low = Downsampled(down, Sine(0.6 / factor, 3000 * factor));
        EXPECT_LT(20.0 * std::log10(PeakFrom(low, 1000)), -95.0) << "factor " << factor;
    }
}

TEST(Oversampler, FactorsOutsideTheTableAreClampedOrSilent)
{
    EXPECT_EQ(32u, Oversampler(64).GetFactor());
    for (uint32_t factor : {3u, 5u, 12u})
    {
        Oversampler oversampler(factor);
        EXPECT_EQ(factor, oversampler.GetFactor());
        for (float sample : Upsampled(oversampler, std::vector<float>(64, 1.0f)))
            ASSERT_EQ(0.0f, sample) << factor;
        for (float sample : Downsampled(oversampler, std::vector<float>(64 * factor, 1.0f)))
            ASSERT_EQ(0.0f, sample) << factor;
    }
}

TEST(Oversampler, DownsamplingKeepsTheFirstSampleOfEachGroupAndMayRunInPlace)
{
    // No sections and unit gain: the filter passes everything.
    const OversamplingFilterDesign passThrough{1.0f, {}, {}, 0};
    Oversampler oversampler(2, passThrough);
    std::vector<float> samples = {1, 2, 3, 4, 5, 6, 7, 8};
    oversampler.Downsample(samples.data(), samples.data(), 4);
    EXPECT_EQ((std::vector<float>{1, 3, 5, 7}), std::vector<float>(samples.begin(), samples.begin() + 4));
}

TEST(Oversampler, ResetClearsWhatANonFiniteInputLeftInTheFilters)
{
    Oversampler oversampler(2);
    std::vector<float> input(16, 0.5f);
    input[3] = std::numeric_limits<float>::quiet_NaN();
    input[5] = std::numeric_limits<float>::infinity();
    std::vector<float> high = Upsampled(oversampler, input);
    EXPECT_TRUE(std::isnan(Upsampled(oversampler, std::vector<float>(16, 0.5f)).back()));

    oversampler.Reset();
    high = Upsampled(oversampler, std::vector<float>(16, 0.5f));
    for (float sample : high)
        ASSERT_TRUE(std::isfinite(sample));
    std::vector<float> low(8);
    oversampler.Downsample(high.data(), low.data(), 8);
    for (float sample : low)
        ASSERT_TRUE(std::isfinite(sample));
}
