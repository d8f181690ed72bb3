#include "dsp/fft/FFTSetup.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

using Orvanta::dsp::FFTSetup;
using ProcessorTest::AllocationCounter;

TEST(FFTSetup, SameSizeKeepsTheSpecAndBuffers)
{
    FFTSetup fft;
    EXPECT_EQ(fft.GetSize(), 0u);
    fft.SetSize(1024);
    ASSERT_EQ(fft.GetSize(), 1024u);
    const IppsFFTSpec_R_32f* spec = fft.GetSpec();
    const Ipp8u* work = fft.GetWorkBuffer();
    ASSERT_NE(spec, nullptr);
    ASSERT_NE(work, nullptr);

    AllocationCounter allocations;
    fft.SetSize(1024);
    EXPECT_EQ(allocations.Count(), 0u);
    EXPECT_EQ(fft.GetSpec(), spec);
    EXPECT_EQ(fft.GetWorkBuffer(), work);

    fft.SetSize(2048);
    EXPECT_EQ(fft.GetSize(), 2048u);
    ASSERT_NE(fft.GetSpec(), nullptr);
}

TEST(FFTSetup, ForwardIsUnscaledAndInverseDividesByTheSize)
{
    for (uint64_t size : {4096u, 8192u, 16384u, 32768u, 65536u})
    {
        FFTSetup fft;
        fft.SetSize(size);
        std::vector<float> signal(size + 2, 0.0f);
        std::mt19937 generator(static_cast<unsigned>(size));
        std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
        double sum = 0.0;
        for (uint64_t i = 0; i < size; ++i)
            sum += signal[i] = distribution(generator);
        const std::vector<float> original = signal;

        std::vector<float> spectrum(size + 2);
        fft.Forward(signal.data(), spectrum.data());
        EXPECT_NEAR(spectrum[0], sum, 1e-6 * size) << "DC bin holds the plain sum";

        std::vector<float> back(size);
        AllocationCounter allocations;
        fft.Inverse(spectrum.data(), back.data());
        fft.ForwardInPlace(signal.data());
        fft.InverseInPlace(signal.data());
        EXPECT_EQ(allocations.Count(), 0u);

        double error = 0.0, norm = 0.0, inPlaceError = 0.0;
        for (uint64_t i = 0; i < size; ++i)
        {
            error += std::pow(double(back[i]) - original[i], 2);
            inPlaceError += std::pow(double(signal[i]) - original[i], 2);
            norm += std::pow(double(original[i]), 2);
        }
        EXPECT_LT(std::sqrt(error / norm), 1e-6) << size;
        EXPECT_LT(std::sqrt(inPlaceError / norm), 1e-6) << size;
    }
}

TEST(FFTSetup, SizesThatAreNotPowersOfTwoLeaveItEmptyAndHarmless)
{
    FFTSetup fft;
    fft.SetSize(512);
    for (uint64_t size : {3000u, 0u})
    {
        fft.SetSize(size);
        EXPECT_EQ(fft.GetSize(), 0u);
        EXPECT_EQ(fft.GetSpec(), nullptr);
        EXPECT_EQ(fft.GetWorkBuffer(), nullptr);
        std::vector<float> buffer(16, 2.0f);
        fft.ForwardInPlace(buffer.data());
        EXPECT_EQ(buffer, std::vector<float>(16, 2.0f));
    }
}

TEST(FFTSetup, MovingHandsOverTheSetUp)
{
    FFTSetup first;
    first.SetSize(256);
    const IppsFFTSpec_R_32f* spec = first.GetSpec();
    FFTSetup second(std::move(first));
    EXPECT_EQ(first.GetSize(), 0u);
    EXPECT_EQ(second.GetSize(), 256u);
    EXPECT_EQ(second.GetSpec(), spec);

    FFTSetup third;
    third.SetSize(64);
    third = std::move(second);
    EXPECT_EQ(third.GetSize(), 256u);
    EXPECT_EQ(third.GetSpec(), spec);
}
