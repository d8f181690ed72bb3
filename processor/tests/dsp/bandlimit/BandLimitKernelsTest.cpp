#include "dsp/bandlimit/BandLimitKernels.h"
#include "dsp/bandlimit/BandLimitResponse.h"
#include "platform/ipp/IppMemory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace Orvanta::dsp;
using BandLimitTest::Amplitude;
using BandLimitTest::GainAtZero;
using ProcessorTest::AllocationCounter;

namespace
{

constexpr size_t kFrame = kWavetableFrameLength;

// One level's filtering with its own set-up and work buffer, as a loader
// thread holds them.
class LevelFilter
{
public:
    explicit LevelFilter(size_t level)
        : mLevel(level), mWork(ippsMalloc_32f(32772))
    {
        mFft.SetSize(GetBandLimitKernels().GetFftSize(level));
    }
    ~LevelFilter() { ippsFree(mWork); }

    std::vector<float> Filter(const std::vector<float>& frame)
    {
        const BandLimitKernels& kernels = GetBandLimitKernels();
        std::vector<float> out(kFrame);
        FilterFrameWithKernel(frame.data(), kernels.GetSpectrum(mLevel), kernels.GetFftSize(mLevel), out.data(), mWork,
                              uint32_t(BandLimitKernelLengths[mLevel] - 1), mFft);
        return out;
    }

    FFTSetup& Fft() { return mFft; }
    float* Work() { return mWork; }

private:
    size_t mLevel;
    FFTSetup mFft;
    float* mWork;
};

std::vector<float> Harmonic(double harmonic, double phase)
{
    std::vector<float> frame(kFrame);
    for (size_t t = 0; t < kFrame; ++t)
        frame[t] = float(std::cos(2.0 * std::numbers::pi * harmonic * double(t) / kFrame + phase));
    return frame;
}

std::vector<float> RandomFrame(unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> frame(kFrame);
    for (float& sample : frame)
        sample = distribution(generator);
    return frame;
}

double Rms(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float sample : signal)
        sum += double(sample) * sample;
    return std::sqrt(sum / double(signal.size()));
}

} // namespace

TEST(BandLimitKernels, LevelFftSizesFollowTheKernelLengths)
{
    const uint32_t expected[kBandLimitLevelCount] = {4096, 4096, 4096, 4096, 8192, 8192, 16384, 32768};
    const BandLimitKernels& kernels = GetBandLimitKernels();
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
    {
        EXPECT_EQ(kernels.GetFftSize(level), expected[level]) << level;
        EXPECT_EQ(BandLimitKernels::FftSizeForHalfLength(uint32_t(BandLimitKernelLengths[level])), expected[level]);
    }
    EXPECT_EQ(BandLimitKernels::FftSizeForHalfLength(512), 4096u) << "above 4n + 2047 = 4095";
    EXPECT_EQ(BandLimitKernels::FftSizeForHalfLength(513), 8192u) << "above 4n + 2047 = 4099";
}

TEST(BandLimitKernels, SingleHarmonicKeepsItsPhaseAndIsScaledByTheLevelResponse)
{
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
    {
        LevelFilter filter(level);
        const auto half = BandLimitHalfKernels[level];
        const double scale = std::ldexp(1.0, -static_cast<int>(level));
        const double passTop = std::floor(460.8 * scale);
        const double stopBottom = std::ceil(563.2 * scale);
        for (double harmonic : {1.0, passTop, stopBottom, 1024.0})
        {
            const std::vector<float> frame = Harmonic(harmonic, 0.7);
            const std::vector<float> out = filter.Filter(frame);
            const double response = Amplitude(half, harmonic / 1024.0);

            double residual = 0.0;
            for (size_t t = 0; t < kFrame; ++t)
                residual += std::pow(double(out[t]) - response * frame[t], 2);
            residual = std::sqrt(residual / kFrame) / Rms(frame);
            EXPECT_LT(residual, 2e-6) << "level " << level << " harmonic " << harmonic;

            const double gain = Rms(out) / Rms(frame);
            if (harmonic <= passTop)
                EXPECT_NEAR(gain, 1.0, 0.0046) << "level " << level << " harmonic " << harmonic;
            else
                EXPECT_LT(gain, 3.2e-4) << "level " << level << " harmonic " << harmonic;
        }
    }
}

TEST(BandLimitKernels, FirstCopyKeepsHarmonic460AndRemovesHarmonic564)
{
    LevelFilter filter(0);
    std::vector<float> frame = Harmonic(460.0, 0.0);
    const std::vector<float> high = Harmonic(564.0, 1.0);
    for (size_t t = 0; t < kFrame; ++t)
        frame[t] += high[t];
    const std::vector<float> out = filter.Filter(frame);
    const std::vector<float> kept = Harmonic(460.0, 0.0);

    double difference = 0.0;
    for (size_t t = 0; t < kFrame; ++t)
        difference = std::max(difference, std::abs(double(out[t]) - kept[t]));
    EXPECT_LT(difference, 0.000461 + 4.63e-6 + 1e-5);
}

TEST(BandLimitKernels, ConstantFrameIsScaledByTheGainAtZero)
{
    const std::vector<float> frame(kFrame, 0.25f);
    for (size_t level = 0; level < kBandLimitLevelCount; ++level)
    {
        LevelFilter filter(level);
        const double expected = 0.25 * GainAtZero(BandLimitHalfKernels[level]);
        for (float sample : filter.Filter(frame))
            ASSERT_NEAR(sample, expected, 1e-6) << "level " << level;
    }
}

TEST(BandLimitKernels, MatchesTheDirectCircularConvolution)
{
    const std::vector<float> frame = RandomFrame(9);
    for (size_t level : {0u, 4u, 7u})
    {
        LevelFilter filter(level);
        const std::vector<float> out = filter.Filter(frame);
        const auto half = BandLimitHalfKernels[level];
        const long a = long(half.size()) - 1;
        for (size_t t : {size_t(0), size_t(1), size_t(700), kFrame - 2, kFrame - 1})
        {
            double expected = 0.0;
            for (long m = -a; m <= a; ++m)
            {
                const long index = ((long(t) - m) % long(kFrame) + long(kFrame)) % long(kFrame);
                expected += double(half[size_t(std::abs(m))]) * frame[size_t(index)];
            }
            EXPECT_NEAR(out[t], expected, 2e-6) << "level " << level << " sample " << t;
        }
    }
}

TEST(BandLimitKernels, CentreOnlyKernelReturnsTheFrameUnshifted)
{
    const std::vector<float> frame = RandomFrame(4);
    for (uint32_t a : {0u, 50u, 1250u, 5000u})
    {
        const uint32_t size = BandLimitKernels::FftSizeForHalfLength(a + 1);
        FFTSetup fft;
        fft.SetSize(size);
        std::vector<float> spectrum(size + 4, 0.0f);
        spectrum[a] = 1.0f;
        fft.ForwardInPlace(spectrum.data());

        std::vector<float> work(size + 2);
        std::vector<float> out(kFrame);
        FilterFrameWithKernel(frame.data(), spectrum.data(), size, out.data(), work.data(), a, fft);
        for (size_t t = 0; t < kFrame; ++t)
            ASSERT_NEAR(out[t], frame[t], 1e-6) << "a " << a << " sample " << t;
    }
}

TEST(BandLimitKernels, FilteringAllocatesNothingOnceSetUp)
{
    LevelFilter filter(7);
    const std::vector<float> frame = RandomFrame(2);
    std::vector<float> out(kFrame);
    const BandLimitKernels& kernels = GetBandLimitKernels();
    AllocationCounter allocations;
    FilterFrameWithKernel(frame.data(), kernels.GetSpectrum(7), kernels.GetFftSize(7), out.data(), filter.Work(),
                          uint32_t(BandLimitKernelLengths[7] - 1), filter.Fft());
    EXPECT_EQ(allocations.Count(), 0u);
}

TEST(BandLimitKernels, ConcurrentFirstCallersShareOneRecord)
{
    std::vector<const BandLimitKernels*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GetBandLimitKernels(); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::set<const BandLimitKernels*>(seen.begin(), seen.end()).size(), 1u);
}
