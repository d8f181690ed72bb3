#include "platform/ipp/IppFFT.h"
#include "platform/ipp/IppMemory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using ProcessorTest::AllocationCounter;

namespace
{

// One spec structure with its buffers, as the DSP code sets it up.
class RealFft
{
public:
    RealFft(int order, int flag = IPP_FFT_DIV_INV_BY_N) : mLength(1 << order)
    {
        int specSize = 0, initSize = 0, workSize = 0;
        EXPECT_EQ(ippsFFTGetSize_R_32f(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize), ippStsNoErr);
        mSpecMemory = ippsMalloc_8u(specSize);
        mWork = ippsMalloc_8u(workSize);
        Ipp8u* init = ippsMalloc_8u(initSize);
        EXPECT_EQ(ippsFFTInit_R_32f(&mSpec, order, flag, ippAlgHintFast, mSpecMemory, init), ippStsNoErr);
        ippsFree(init);
    }
    ~RealFft()
    {
        ippsFree(mSpecMemory);
        ippsFree(mWork);
    }

    int Length() const { return mLength; }
    const IppsFFTSpec_R_32f* Spec() const { return mSpec; }
    Ipp8u* Work() const { return mWork; }

private:
    int mLength;
    IppsFFTSpec_R_32f* mSpec = nullptr;
    Ipp8u* mSpecMemory = nullptr;
    Ipp8u* mWork = nullptr;
};

std::vector<float> RandomSignal(int length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> signal(static_cast<size_t>(length) + 2, 0.0f);
    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t>(i)] = distribution(generator);
    return signal;
}

// Norm of the difference relative to the norm of the expectation.
double RelativeError(const std::vector<float>& actual, const std::vector<std::complex<double>>& expected)
{
    double difference = 0.0, reference = 0.0;
    for (size_t bin = 0; bin < expected.size(); ++bin)
    {
        const std::complex<double> got(actual[2 * bin], actual[2 * bin + 1]);
        difference += std::norm(got - expected[bin]);
        reference += std::norm(expected[bin]);
    }
    return std::sqrt(difference / reference);
}

double RelativeError(const float* actual, const float* expected, int count)
{
    double difference = 0.0, reference = 0.0;
    for (int i = 0; i < count; ++i)
    {
        difference += (double(actual[i]) - expected[i]) * (double(actual[i]) - expected[i]);
        reference += double(expected[i]) * expected[i];
    }
    return std::sqrt(difference / reference);
}

// Orders of the transforms the DSP code and the spectrum views run.
class RealFftOrders : public testing::TestWithParam<int>
{
};

} // namespace

TEST_P(RealFftOrders, RoundTripReturnsTheInput)
{
    RealFft fft(GetParam());
    const std::vector<float> input = RandomSignal(fft.Length(), 7);
    std::vector<float> spectrum(input.size());
    std::vector<float> output(input.size());
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(input.data(), spectrum.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    const std::vector<float> spectrumBefore = spectrum;
    ASSERT_EQ(ippsFFTInv_CCSToR_32f(spectrum.data(), output.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    EXPECT_LT(RelativeError(output.data(), input.data(), fft.Length()), 1e-6);
    EXPECT_EQ(spectrum, spectrumBefore) << "the inverse must leave its source intact";

    std::vector<float> inPlace = input;
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(inPlace.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    EXPECT_EQ(inPlace, spectrum);
    ASSERT_EQ(ippsFFTInv_CCSToR_32f_I(inPlace.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    EXPECT_LT(RelativeError(inPlace.data(), input.data(), fft.Length()), 1e-6);
}

TEST_P(RealFftOrders, ImpulseAndSineGiveTheirKnownSpectra)
{
    RealFft fft(GetParam());
    const int n = fft.Length();
    const size_t bins = static_cast<size_t>(n / 2 + 1);

    // Unit impulse at k0: bin b is e^(-2 pi i b k0 / n), unscaled.
    const int k0 = n / 3;
    std::vector<float> impulse(static_cast<size_t>(n) + 2, 0.0f);
    impulse[static_cast<size_t>(k0)] = 1.0f;
    std::vector<std::complex<double>> expected(bins);
    for (size_t b = 0; b < bins; ++b)
        expected[b] = std::polar(1.0, -2.0 * std::numbers::pi * double(b) * k0 / n);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(impulse.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    EXPECT_LT(RelativeError(impulse, expected), 1e-6);

    // Sine of m cycles: only bin m, -i n / 2 (times the amplitude).
    const int m = n / 4 + 1 < n / 2 ? n / 4 + 1 : 1;
    std::vector<float> sine(static_cast<size_t>(n) + 2, 0.0f);
    for (int t = 0; t < n; ++t)
        sine[static_cast<size_t>(t)] = float(0.5 * std::sin(2.0 * std::numbers::pi * double(m) * t / n));
    std::fill(expected.begin(), expected.end(), std::complex<double>());
    expected[static_cast<size_t>(m)] = std::complex<double>(0.0, -0.25 * n);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(sine.data(), fft.Spec(), fft.Work()), ippStsNoErr);
    EXPECT_LT(RelativeError(sine, expected), 1e-6);
    EXPECT_EQ(sine[1], 0.0f) << "imaginary part of DC";
    EXPECT_EQ(sine[static_cast<size_t>(n) + 1], 0.0f) << "imaginary part of Nyquist";
}

INSTANTIATE_TEST_SUITE_P(IppFFT, RealFftOrders, testing::Values(2, 8, 10, 11, 12, 13, 14, 15, 16, 17));

TEST(IppFFT, NormalizationFlagsScaleTheStatedDirection)
{
    struct Case
    {
        int flag;
        double forwardScale;
        double inverseScale;
    };
    const int n = 256;
    const Case cases[] = {{IPP_FFT_DIV_INV_BY_N, 1.0, 1.0 / n},
                          {IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0},
                          {IPP_FFT_DIV_BY_SQRTN, 1.0 / 16.0, 1.0 / 16.0},
                          {IPP_FFT_NODIV_BY_ANY, 1.0, 1.0}};
    for (const Case& c : cases)
    {
        RealFft fft(8, c.flag);
        std::vector<float> buffer(n + 2, 1.0f);
        ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(buffer.data(), fft.Spec(), fft.Work()), ippStsNoErr);
        EXPECT_NEAR(buffer[0], n * c.forwardScale, 1e-4) << "flag " << c.flag;
        ASSERT_EQ(ippsFFTInv_CCSToR_32f_I(buffer.data(), fft.Spec(), fft.Work()), ippStsNoErr);
        EXPECT_NEAR(buffer[5], n * c.forwardScale * c.inverseScale, 1e-4) << "flag " << c.flag;
    }
}

TEST(IppFFT, RefusesBadArgumentsWithItsStatusCodes)
{
    int spec = 0, init = 0, work = 0;
    EXPECT_EQ(ippsFFTGetSize_R_32f(-1, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &spec, &init, &work), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTGetSize_R_32f(28, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &spec, &init, &work), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTGetSize_R_32f(10, 3, ippAlgHintFast, &spec, &init, &work), ippStsFftFlagErr);
    EXPECT_EQ(ippsFFTGetSize_R_32f(10, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, nullptr, &init, &work),
              ippStsNullPtrErr);
    IppsFFTSpec_R_32f* pointer = nullptr;
    EXPECT_EQ(ippsFFTInit_R_32f(&pointer, 10, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, nullptr, nullptr),
              ippStsNullPtrErr);

    RealFft fft(4);
    std::vector<float> buffer(18, 1.0f);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f_I(buffer.data(), fft.Spec(), nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_RToCCS_32f_I(buffer.data(), nullptr, fft.Work()), ippStsNullPtrErr);
    std::vector<Ipp8u> notASpec(256, 0);
    EXPECT_EQ(ippsFFTInv_CCSToR_32f_I(buffer.data(), reinterpret_cast<const IppsFFTSpec_R_32f*>(notASpec.data()),
                                      fft.Work()),
              ippStsContextMatchErr);
    EXPECT_EQ(buffer, std::vector<float>(18, 1.0f)) << "a refused call leaves the data alone";
}

TEST(IppFFT, WorksWithUnalignedBuffersAndSpecMemory)
{
    const int order = 9;
    int specSize = 0, initSize = 0, workSize = 0;
    ASSERT_EQ(ippsFFTGetSize_R_32f(order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, &specSize, &initSize, &workSize),
              ippStsNoErr);
    std::vector<Ipp8u> specMemory(static_cast<size_t>(specSize) + 3);
    std::vector<Ipp8u> work(static_cast<size_t>(workSize) + 3);
    IppsFFTSpec_R_32f* spec = nullptr;
    ASSERT_EQ(ippsFFTInit_R_32f(&spec, order, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, specMemory.data() + 3, nullptr),
              ippStsNoErr);

    const std::vector<float> input = RandomSignal(512, 3);
    std::vector<float> storage(515 + 2);
    float* shifted = storage.data() + 1;
    std::copy(input.begin(), input.end(), shifted);
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(shifted, spec, work.data() + 3), ippStsNoErr);
    ASSERT_EQ(ippsFFTInv_CCSToR_32f_I(shifted, spec, work.data() + 3), ippStsNoErr);
    EXPECT_LT(RelativeError(shifted, input.data(), 512), 1e-6);
}

TEST(IppFFT, TransformsAllocateNothingAndShareASpecAcrossThreads)
{
    RealFft fft(12);
    const std::vector<float> input = RandomSignal(4096, 11);
    std::vector<float> reference(input.size());
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f(input.data(), reference.data(), fft.Spec(), fft.Work()), ippStsNoErr);

    {
        std::vector<float> buffer = input;
        AllocationCounter allocations;
        for (int i = 0; i < 10; ++i)
        {
            ippsFFTFwd_RToCCS_32f_I(buffer.data(), fft.Spec(), fft.Work());
            ippsFFTInv_CCSToR_32f_I(buffer.data(), fft.Spec(), fft.Work());
        }
        EXPECT_EQ(allocations.Count(), 0u);
    }

    int workSize = 0, specSize = 0, initSize = 0;
    ippsFFTGetSize_R_32f(12, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &specSize, &initSize, &workSize);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        threads.emplace_back([&, t] {
            Ipp8u* work = ippsMalloc_8u(workSize);
            std::vector<float> out(input.size());
            for (int i = 0; i < 50; ++i)
            {
                ippsFFTFwd_RToCCS_32f(input.data(), out.data(), fft.Spec(), work);
                mismatches[t] += out != reference;
            }
            ippsFree(work);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
